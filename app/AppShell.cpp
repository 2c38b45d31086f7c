/*
 * Builds and tears down the running application: the meter manager lives in a worker thread at
 * idle priority, the main window in the GUI thread, and the signals wired between them cross
 * threads as queued calls. The constructor moves and starts the manager before anything is queued
 * to it, then queues detection. shutDown does its work once: a second call finds no manager and
 * returns, so the destructor may call it again.
 */
#include "app/AppShell.h"

#include "app/AppTrace.h"
#include "app/CrossThreadTypes.h"
#include "app/MainWindow.h"
#include "control/Meter.h"
#include "control/MeterManager.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <atomic>

AppShell::AppShell()
{
    workerThread = std::make_unique<QThread>();
    workerThread->setObjectName(QStringLiteral("worker"));
    APP_TRACE(lcMain) << "MAIN: Main is starting!";
    CrossThreadTypes::registerAll();

    mainWindow = std::make_unique<MainWindow>(majorVersion, minorVersion, patchVersion);
    meterManager = std::make_unique<MeterManager>(QCoreApplication::instance()->thread(), mainWindow.get(),
                                                  workerThread.get(), 0);
    // Moved before the thread starts, so every queued slot of the manager runs in the worker.
    meterManager->moveToThread(workerThread.get());
    ThreadPriority::start(workerThread.get(), QThread::IdlePriority);
    // No event has reached the manager yet: init may run here.
    meterManager->init();
    mainWindow->connectToManager(meterManager.get());

    MainWindow* window = mainWindow.get();
    MeterManager* manager = meterManager.get();
    QObject::connect(manager, &MeterManager::onSetStatus, window, &MainWindow::setStatus);
    QObject::connect(manager, &MeterManager::onHideAction, window, &MainWindow::hideAction);
    QObject::connect(window, &MainWindow::update_meter_settings, manager, &MeterManager::set_meter_settings);
    QObject::connect(manager, &MeterManager::newMeterCreated, window, &MainWindow::onNewMeterCreated);

    // Queued: detection starts in the worker once its event loop runs, after the constructor has
    // returned.
    QMetaObject::invokeMethod(manager, &MeterManager::on_ready_detect, Qt::QueuedConnection);
}

AppShell::~AppShell()
{
    shutDown();
}

void AppShell::show()
{
    mainWindow->showMaximized();
    mainWindow->show();
}

void AppShell::shutDown()
{
    if (!meterManager)
        return;
    APP_TRACE(lcMain) << "MAIN: Shutting down";
    if (workerThread->isRunning()) {
        // The GUI thread keeps handling events: the meters leave in their two
        // phases, and a call of the worker into a panel is answered.
        std::atomic<bool> done { false };
        // A local receiver: its connection ends with it, so nothing is left pointing at done after
        // shutDown returns.
        QObject context;
        QObject::connect(meterManager.get(), &MeterManager::shutDownComplete, &context, [&done] { done = true; },
                         Qt::QueuedConnection);
        QMetaObject::invokeMethod(meterManager.get(), &MeterManager::shutDown, Qt::QueuedConnection);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        workerThread->quit();
        // Waits in 10 ms slices and handles events between them, so the finishing worker is never
        // left waiting on this thread.
        while (!workerThread->wait(10))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The meters' panels go before the window whose docks they are.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The manager goes before the window it was given, and the thread object goes last.
    meterManager.reset();
    mainWindow.reset();
    workerThread.reset();
    APP_TRACE(lcMain) << "MAIN: Shut down";
}
