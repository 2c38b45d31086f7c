#include "app/AppConfig.h"
#include "app/AppShell.h"
#include "app/ExitWarning.h"
#include "app/HelpMenu.h"
#include "app/MainWindow.h"
#include "app/PrefWidget.h"
#include "control/Meter.h"
#include "control/MeterManager.h"
#include "data/MeterDataBuffer.h"
#include "link/PortEnumerator.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "platform/ThreadCall.h"
#include "support/ApplicationLoop.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStorage.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace {
const int connectTimeoutMs = 30000;

// A three-axis gaussmeter that reports a short name of its own, so that the
// name detection reports (cut to ten characters) is the name it is known by
// once connected; without data sets and clock, so that its start-up ends
// in "Ready" with nothing more to ask.
MeterModel plainMeter(const QByteArray& name)
{
    MeterModel model = MeterModels::threeAxisGaussmeter();
    model.propertyText.replace("KTR_GAUSSMETER", name);
    model.propertyText.replace(":POSS_FILE_HEAD", "");
    model.propertyText.replace(":TRACK_TIME", "");
    return model;
}

MeterModel plainBatteryMeter()
{
    MeterModel model = MeterModels::batteryImpedanceMeter();
    model.propertyText.replace(":TRACK_TIME", "");
    return model;
}

void offer(const QList<EmulatedMeter*>& meters)
{
    QList<PortCandidate> candidates;
    for (EmulatedMeter* meter : meters)
        candidates.append({ meter->portPath(), QStringLiteral("FTDI") });
    PortEnumerator::setSource([candidates] { return candidates; });
}

QAction* action(MainWindow* window, const char* name)
{
    return window->findChild<QAction*>(QLatin1String(name));
}

// Runs fn in the manager's thread and waits for it without blocking this one.
bool inWorker(MeterManager* manager, std::function<void()> fn)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    ThreadCall::invoke(manager, [fn, done] {
        fn();
        *done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < 10000)
        QTest::qWait(5);
    return *done;
}

int managedMeters(MeterManager* manager)
{
    int count = -1;
    inWorker(manager, [&] { count = manager->meterCount() + 100 * manager->retiringCount(); });
    return count;
}

// Answers every modal message box that shows up with its first button,
// until the object goes.
class BoxCloser : public QObject
{
public:
    BoxCloser()
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                box->buttons().first()->click();
            }
        });
        timer.start();
    }
    QStringList texts;

private:
    QTimer timer;
};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

// The running application as main builds it: the real main window and meter
// manager with the worker thread, an emulated meter on a pty presented as an
// FTDI adapter.
class ApplicationTest : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<TraceRecorder> trace;
    std::unique_ptr<EmulatedMeter> em;
    std::unique_ptr<MeterStorage> storage;
    std::unique_ptr<AppShell> shell;

    // A fresh process as far as the link and the meters' shared values go.
    void freshStart()
    {
        resetSerialLinkState();
        Meter::resetSharedState();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/buffer"))
            .removeRecursively();
    }

    // Starts the application with this meter offered; true once it is docked
    // and "Ready".
    bool startConnected(const MeterModel& model)
    {
        em = std::make_unique<EmulatedMeter>();
        model.installInto(*em);
        offer({ em.get() });
        shell = std::make_unique<AppShell>();
        shell->show();
        return waitReady(1);
    }

    bool waitReady(int meters)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < connectTimeoutMs) {
            if (shell->window()->meters().size() == meters && shell->window()->statusText() == "Ready")
                return true;
            QTest::qWait(20);
        }
        qWarning() << "status" << shell->window()->statusText() << "meters" << shell->window()->meters().size();
        return false;
    }

    Meter* meter() const { return shell->window()->meters().value(0); }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(savedCurrent);
    }

    void init()
    {
        freshStart();
        trace = std::make_unique<TraceRecorder>();
    }

    void cleanup()
    {
        shell.reset();
        PortEnumerator::setSource({});
        storage.reset();
        em.reset();
        // Nothing in a run is dropped for an argument type Qt cannot queue.
        QCOMPARE(trace->countContaining("Cannot queue arguments of type"), 0);
        trace.reset();
    }

    // Without a meter the window waits, and detection ran in the worker.
    void startsWithoutAMeter()
    {
        PortEnumerator::setSource([] { return QList<PortCandidate>(); });
        shell = std::make_unique<AppShell>();
        QVERIFY(trace->contains("MAIN: Main is starting!"));
        const int started = trace->lines().indexOf("MAIN: Main is starting!");
        QVERIFY(started < trace->lines().indexOf("STATUS/MAINWINDOW: MainWindow()"));
        shell->show();
        QVERIFY(shell->window()->isMaximized());
        QCOMPARE(shell->window()->statusText(), QString("Ready to connect"));
        QVERIFY(shell->manager()->thread() == shell->worker());
        QTRY_VERIFY(trace->containsText("STATUS/METERMANAGER: Detecting connected meters, thread = "));
        QTest::qWait(200);
        QCOMPARE(shell->window()->statusText(), QString("Ready to connect"));
        QVERIFY(!saveScreenshot(*shell->window(), QStringLiteral("mainwindow-no-meter")).isEmpty());
        QVERIFY(action(shell->window(), "actionConnect")->isEnabled());
        QCOMPARE(managedMeters(shell->manager()), 0);
        // Disconnect with nothing connected still reports.
        QMetaObject::invokeMethod(shell->manager(), &MeterManager::disconnectAll, Qt::QueuedConnection);
        QTRY_COMPARE(shell->window()->statusText(), QString(" Disconnected"));
    }

    // Detected, connected, its panels docked, "Ready".
    void connectsTheDetectedMeter()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        MainWindow* window = shell->window();
        Meter* connected = meter();
        QVERIFY(connected);
        MeterGui* gui = connected->gui;
        QVERIFY(gui);
        QCOMPARE(connected->thread(), shell->worker());
        QCOMPARE(gui->thread(), QCoreApplication::instance()->thread());
        QCOMPARE(connected->properties->meterName, QString("GM3"));
        QCOMPARE(managedMeters(shell->manager()), 1);

        for (QDockWidget* dock : std::initializer_list<QDockWidget*> { gui->treeView, gui->dataManager, gui->plotDock,
                                                                       gui->dataTable, gui->peakTable }) {
            QCOMPARE(dock->parent(), window);
            QCOMPARE(window->dockWidgetArea(dock), Qt::TopDockWidgetArea);
        }
        // The help (hidden), the plot and the two tables share one tabbed place.
        const QList<QDockWidget*> tabbed = window->tabifiedDockWidgets(gui->plotDock);
        QVERIFY(tabbed.contains(window->help()));
        QVERIFY(tabbed.contains(gui->dataTable));
        QVERIFY(tabbed.contains(gui->peakTable));
        QVERIFY(gui->treeView->isVisible() || !gui->treeView->isHidden());
        // No data-set memory and no card: no data-set panel, no menu entry.
        QVERIFY(gui->dataManager->isHidden());
        QVERIFY(!window->findChild<QMenu*>("menu_Meter")->actions().contains(action(window, "actionDownload_Data_Sets")));
        QCOMPARE(window->help()->filter(), QString("GM3"));
        QVERIFY(!action(window, "actionConnect")->isEnabled());
        QVERIFY(action(window, "actionDisconnect")->isEnabled());
        QVERIFY(action(window, "actionStream")->isEnabled());
        QVERIFY(trace->contains("STATUS/METERMANAGER: Meter created"));

        window->showNormal();
        window->resize(1400, 900);
        QTest::qWait(300);
        const QString shot = saveScreenshot(*window, QStringLiteral("mainwindow-connected"));
        QVERIFY(!shot.isEmpty());
        qInfo() << "screenshot:" << shot;
    }

    // A second announcement of the same meter (a settings pass after a
    // give-up) changes nothing: no second wiring, no settings that would stop
    // the stream that pass started.
    void repeatedAnnouncementChangesNothing()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        MainWindow* window = shell->window();
        QSignalSpy settings(window, &MainWindow::update_meter_settings);
        QSignalSpy added(window, &MainWindow::meter_added);
        Properties properties;
        QVERIFY(inWorker(shell->manager(), [&] { properties = *meter()->properties; }));
        emit shell->manager()->newMeterCreated(meter(), properties);
        QTest::qWait(100);
        QCOMPARE(window->meters().size(), 1);
        QCOMPARE(settings.count(), 0);
        QCOMPARE(added.count(), 0);
    }

    // The preference reaches the meter as a copy, in the worker thread.
    void absoluteTimeReachesTheMeter()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        bool before = true;
        QVERIFY(inWorker(shell->manager(), [&] { before = meter()->settings->absoluteTime; }));
        QVERIFY(!before);
        shell->window()->preferences()->findChild<QCheckBox*>(QStringLiteral("absTimeCheckBox"))->click();
        QTRY_VERIFY(trace->contains("STATUS/METERMANAGER: App settings set successfully"));
        bool after = false;
        bool kept = false;
        QVERIFY(inWorker(shell->manager(), [&] {
            after = meter()->settings->absoluteTime;
            kept = meter()->recordAbsoluteTime && meter()->dataBuffer->absoluteTime;
        }));
        QVERIFY(after);
        QVERIFY(kept);
    }

    // Format: the stream stops, the erase goes out, the panel empties, and
    // the meter's kept memory-set copies go.
    void formatsTheMeterMemory()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        QString bufferFolder;
        QVERIFY(inWorker(shell->manager(), [&] {
            bufferFolder = meter()->dataBuffer->bufferDir.absolutePath();
            Meter::selectedDataSets = { 0, 1 };
        }));
        writeFile(bufferFolder + "/GM3_1.buf", "x");
        writeFile(bufferFolder + "/GM3_2.buf", "x");
        writeFile(bufferFolder + "/other.buf", "x");
        emit shell->window()->preferences()->formatMeter();
        QVERIFY(em->waitForCommands(EmulatedMeter::ERASE, 1, 10000));
        QTRY_VERIFY(trace->contains("STATUS/METERMANAGER: end of formatMeter()"));
        QCOMPARE(QDir(bufferFolder).entryList(QDir::Files), QStringList({ "other.buf" }));
        int selected = -1;
        QVERIFY(inWorker(shell->manager(), [&] { selected = Meter::selectedDataSets.size(); }));
        QCOMPARE(selected, 0);
        QTRY_COMPARE(meter()->gui->dataManager->getDataSetCount(), 0);
    }

    // Format with sets in the meter's memory: once the erase is acknowledged
    // the directory is read again, and it is blank.
    void formatReadsTheDirectoryAgain()
    {
        MeterModel model = MeterModels::threeAxisGaussmeter();
        model.propertyText.replace("KTR_GAUSSMETER", "GM3");
        model.propertyText.replace(":TRACK_TIME", "");
        em = std::make_unique<EmulatedMeter>();
        model.installInto(*em);
        storage = std::make_unique<MeterStorage>(*em, model);
        storage->addDataSet(1, 5);
        storage->addDataSet(2, 5);
        offer({ em.get() });
        shell = std::make_unique<AppShell>();
        shell->show();
        QTRY_COMPARE_WITH_TIMEOUT(shell->window()->meters().size(), 1, connectTimeoutMs);
        // The directory read when the meter was added lists both sets.
        QTRY_VERIFY_WITH_TIMEOUT(meter()->gui && meter()->gui->dataManager
                                     && meter()->gui->dataManager->getDataSetCount() == 2,
                                 connectTimeoutMs);
        // Its sequence is over once the clock's turn came. Waited for with
        // this thread's events going on: the worker asks the panels.
        QTRY_VERIFY_WITH_TIMEOUT(trace->containsText("STATUS/METER: setMeterTime()"), connectTimeoutMs);
        auto blank = std::make_shared<std::atomic<bool>>(false);
        connect(
            meter(), &Meter::setDownloadingMessage, meter(),
            [blank](const QString& text) {
                if (text == QLatin1String("Meter Memory Blank"))
                    *blank = true;
            },
            Qt::DirectConnection);
        em->clearRecord();

        emit shell->window()->preferences()->formatMeter();
        QTRY_VERIFY_WITH_TIMEOUT(blank->load(), connectTimeoutMs);
        QList<int> order;
        for (const EmulatedMeter::Command& c : em->commands()) {
            if (c.code == EmulatedMeter::ERASE || c.code == EmulatedMeter::GETDIR)
                order.append(c.code);
        }
        QCOMPARE(order, QList<int>({ EmulatedMeter::ERASE, EmulatedMeter::GETDIR }));
        QVERIFY(storage->dataSets().isEmpty());
        QCOMPARE(meter()->gui->dataManager->getDataSetCount(), 0);
    }

    // "Clear Buffer Error" when more than one file of the buffer folder
    // stays; a single one that stays is not reported. The files stay because
    // their removal fails, whoever runs the test.
    void clearBufferError_data()
    {
        QTest::addColumn<int>("staying");
        QTest::addColumn<bool>("reported");
        QTest::newRow("all go") << 0 << false;
        QTest::newRow("one stays") << 1 << false;
        QTest::newRow("two stay") << 2 << true;
        QTest::newRow("three stay") << 3 << true;
    }
    void clearBufferError()
    {
        QFETCH(int, staying);
        QFETCH(bool, reported);
        QVERIFY(startConnected(plainMeter("GM3")));
        MeterManager* manager = shell->manager();
        auto seen = std::make_shared<std::atomic<bool>>(false);
        connect(
            manager, &MeterManager::onSetStatus, manager,
            [seen](const QString& text) {
                if (text == QLatin1String("Clear Buffer Error"))
                    *seen = true;
            },
            Qt::DirectConnection);
        QString bufferFolder;
        QVERIFY(inWorker(manager, [&] {
            bufferFolder = meter()->dataBuffer->bufferDir.absolutePath();
            meter()->dataBuffer->removeBufferFile = [](const QString& path) {
                return !QFileInfo(path).fileName().startsWith(QLatin1String("stay")) && QFile::remove(path);
            };
        }));
        QStringList stay;
        for (int i = 0; i < staying; ++i) {
            stay.append(QStringLiteral("stay%1.buf").arg(i));
            writeFile(bufferFolder + QLatin1Char('/') + stay.last(), "x");
        }
        writeFile(bufferFolder + "/GM3_1.buf", "x");
        writeFile(bufferFolder + "/log.csv", "y");
        QVERIFY(inWorker(manager, [manager] { manager->deleteBuffers(); }));
        QCOMPARE(seen->load(), reported);
        QCOMPARE(QDir(bufferFolder).entryList(QDir::Files, QDir::Name), stay);
    }

    // During a download both are refused with a status; nothing is sent or removed.
    void refusedDuringADownload()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        QString bufferFolder;
        QVERIFY(inWorker(shell->manager(), [&] {
            bufferFolder = meter()->dataBuffer->bufferDir.absolutePath();
            meter()->currentOp = OP_DOWNLOAD;
        }));
        writeFile(bufferFolder + "/GM3_1.buf", "x");
        emit shell->window()->preferences()->formatMeter();
        QTRY_COMPARE(shell->window()->statusText(), QString("Format Meter After Download Complete"));
        shell->window()->preferences()->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        QTRY_COMPARE(shell->window()->statusText(), QString("Delete Buffers After Download Complete"));
        QCOMPARE(em->commands(EmulatedMeter::ERASE).size(), 0);
        QCOMPARE(QDir(bufferFolder).entryList(QDir::Files), QStringList({ "GM3_1.buf" }));
        QVERIFY(inWorker(shell->manager(), [&] { meter()->currentOp = OP_NONE; }));
    }

    // The same meter detected again keeps its Meter and panels; its port is
    // reopened and its start-up runs again.
    void reconnectsTheSameMeter()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        Meter* first = meter();
        QPointer<MeterTreeView> panel(first->gui->treeView);
        MeterManager* manager = shell->manager();
        // The line went away: the meter is stopped and its port closed.
        QVERIFY(inWorker(manager, [first] { first->stopAll(); }));
        const int propertyRequests = em->commands(EmulatedMeter::GET_PROP).size();
        trace->clear();

        QMetaObject::invokeMethod(manager, &MeterManager::on_ready_detect, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(trace->contains("STATUS/RECONNECT: Serial meter detected"), connectTimeoutMs);
        QVERIFY(!trace->contains("ERROR/RECONNECT: Unable to ReOpen Port of Reconnecting Meter"));
        // The scan's request and the meter's own.
        QTRY_VERIFY_WITH_TIMEOUT(em->commands(EmulatedMeter::GET_PROP).size() >= propertyRequests + 2,
                                 connectTimeoutMs);
        QVERIFY(waitReady(1));
        QCOMPARE(meter(), first);
        QVERIFY(!panel.isNull());
        QCOMPARE(managedMeters(manager), 1);
        QVERIFY(!trace->contains("STATUS/METERMANAGER: Meter created"));
        QVERIFY(!action(shell->window(), "actionConnect")->isEnabled());
    }

    // Another model detected replaces the connected one; its panels go.
    void replacesByAnotherModel()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        Meter* first = meter();
        QPointer<MeterTreeView> oldPanel(first->gui->treeView);
        QPointer<MeterGui> oldGui(first->gui);
        EmulatedMeter other;
        plainBatteryMeter().installInto(other);
        // The connected meter's port is busy; the scan takes the other one.
        offer({ em.get(), &other });
        trace->clear();

        QMetaObject::invokeMethod(shell->manager(), &MeterManager::on_ready_detect, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(trace->containsText("ERROR/CONNECT: A meter is connected but does not match meter "
                                                     "name = \"RZT\""),
                                 connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(oldGui.isNull(), connectTimeoutMs);
        QVERIFY(oldPanel.isNull());
        QVERIFY(waitReady(1));
        QVERIFY(meter() != first);
        QCOMPARE(meter()->properties->meterName, QString("RZT"));
        QCOMPARE(shell->window()->help()->filter(), QString("RZT"));
        QCOMPARE(managedMeters(shell->manager()), 1);
        shell.reset();
    }

    // Disconnect: the meter and its panels go, the status says so and stays.
    void disconnects()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        MainWindow* window = shell->window();
        QPointer<MeterGui> gui(meter()->gui);
        QPointer<MeterTreeView> panel(meter()->gui->treeView);
        action(window, "actionDisconnect")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QString("GM3 Disconnected"), connectTimeoutMs);
        QTRY_VERIFY(gui.isNull());
        QVERIFY(panel.isNull());
        QVERIFY(window->meters().isEmpty());
        QCOMPARE(managedMeters(shell->manager()), 0);
        QVERIFY(action(window, "actionConnect")->isEnabled());
        QVERIFY(!action(window, "actionDisconnect")->isEnabled());
        QVERIFY(!action(window, "actionStream")->isEnabled());
        QTest::qWait(300);
        QCOMPARE(window->statusText(), QString("GM3 Disconnected"));
        // The port is free again: detection finds the meter once more.
        action(window, "actionConnect")->trigger();
        QVERIFY(waitReady(1));
    }

    // Connect after a disconnect while the meter does not answer: the status
    // says no meter was found and Connect stays enabled; once the meter
    // answers, the next Connect finds it.
    void connectFindsNoMeter()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        MainWindow* window = shell->window();
        action(window, "actionDisconnect")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QString("GM3 Disconnected"), connectTimeoutMs);
        em->setSilent(true);
        em->clearRecord();
        action(window, "actionConnect")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QString("No meter found"), connectTimeoutMs);
        QCOMPARE(em->commands(EmulatedMeter::GET_PROP).size(), 1);
        QVERIFY(action(window, "actionConnect")->isEnabled());
        QVERIFY(!action(window, "actionDisconnect")->isEnabled());
        QVERIFY(window->meters().isEmpty());
        QCOMPARE(managedMeters(shell->manager()), 0);

        em->setSilent(false);
        action(window, "actionConnect")->trigger();
        QVERIFY(waitReady(1));
    }

    // Load Data File asks a connected meter for a file: without one it is
    // disabled, as the meter's other actions are.
    void loadDataFileNeedsAMeter()
    {
        PortEnumerator::setSource([] { return QList<PortCandidate>(); });
        shell = std::make_unique<AppShell>();
        shell->show();
        MainWindow* window = shell->window();
        QTRY_VERIFY(trace->containsText("STATUS/METERMANAGER: Detecting connected meters, thread = "));
        QVERIFY(!action(window, "actionLoad_Data_File")->isEnabled());
        shell.reset();

        QVERIFY(startConnected(plainMeter("GM3")));
        window = shell->window();
        QVERIFY(action(window, "actionLoad_Data_File")->isEnabled());
        action(window, "actionDisconnect")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(), QString("GM3 Disconnected"), connectTimeoutMs);
        QVERIFY(!action(window, "actionLoad_Data_File")->isEnabled());
    }

    // With the question skipped, Exit ends the loop at once; the worker stops
    // the meter and ends; nothing is left.
    void exitsWithoutTheWarning()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        shell->window()->config()->appProp()->skipExitWarning = true;
        QThread* worker = shell->worker();
        QTimer::singleShot(0, action(shell->window(), "action_Exit"), &QAction::trigger);
        bool timedOut = false;
        QCOMPARE(runApplicationLoop(5000, &timedOut), 0);
        QVERIFY(!timedOut);
        QElapsedTimer clock;
        clock.start();
        shell->shutDown();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!shell->worker() && !shell->window() && !shell->manager());
        Q_UNUSED(worker);
        QVERIFY(trace->contains("STATUS/METERMANAGER: Shut down"));
        QVERIFY(trace->contains("MAIN: Shut down"));
    }

    void exitsAfterTheWarning()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        MainWindow* window = shell->window();
        window->config()->appProp()->skipExitWarning = false;
        QVERIFY(!window->close());
        QTimer::singleShot(0, action(window, "action_Exit"), &QAction::trigger);
        bool timedOut = false;
        QCOMPARE(runApplicationLoop(300, &timedOut), -1);
        QVERIFY(timedOut);
        QVERIFY(window->exitQuestion()->isVisible());
        QCOMPARE(managedMeters(shell->manager()), 1);
        auto* buttons = window->exitQuestion()->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QTimer::singleShot(0, buttons->button(QDialogButtonBox::Ok), &QAbstractButton::click);
        QCOMPARE(runApplicationLoop(5000, &timedOut), 0);
        QVERIFY(!timedOut);
        shell->shutDown();
        QVERIFY(!shell->window());
    }

    // Every entry of the buffer folder goes, a link without its target.
    void deletesTheBuffers()
    {
        QVERIFY(startConnected(plainMeter("GM3")));
        QString bufferFolder;
        QVERIFY(inWorker(shell->manager(), [&] { bufferFolder = meter()->dataBuffer->bufferDir.absolutePath(); }));
        QCOMPARE(bufferFolder,
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/buffer"));
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("keep.csv"));
        writeFile(target, "outside\n");
        writeFile(bufferFolder + "/GM3_1.buf", "x");
        writeFile(bufferFolder + "/log.csv", "y");
        QVERIFY(QFile::link(target, bufferFolder + "/link.csv"));

        shell->window()->preferences()->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(
            QDir(bufferFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList(), 5000);
        QCOMPARE(fileBytes(target), QByteArray("outside\n"));
        QVERIFY(trace->contains("STATUS/METERMANAGER: end of deleteBuffers()"));
    }

    // A meter whose properties never came has no buffer folder yet: nothing
    // in the working directory is touched.
    void deletesNothingWithoutABufferFolder()
    {
        em = std::make_unique<EmulatedMeter>();
        const MeterModel model = plainMeter("GM3");
        // Only the scan's request is answered.
        auto answered = std::make_shared<bool>(false);
        EmulatedMeter* line = em.get();
        em->setHandler([line, answered, model](const EmulatedMeter::Command& command) {
            if (command.code == EmulatedMeter::GET_PROP && !*answered) {
                *answered = true;
                line->sendPackets(EmulatedMeter::textPackets(model.propertyText));
            }
        });
        writeFile(folder.filePath(QStringLiteral("sentinel.txt")), "sentinel");
        offer({ em.get() });
        BoxCloser boxes;
        shell = std::make_unique<AppShell>();
        shell->show();
        QTRY_VERIFY_WITH_TIMEOUT(trace->containsText("STATUS/METERMANAGER: Meter created"), connectTimeoutMs);
        // The property request is given up: the line counts as lost.
        QTRY_VERIFY_WITH_TIMEOUT(trace->contains("ERROR/TIMEOUT: Get Prop Failed"), connectTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 5000);
        QCOMPARE(boxes.texts.first(), QString("USB connection lost to Quenmark Meter"));
        QVERIFY(shell->window()->meters().isEmpty());
        QCOMPARE(managedMeters(shell->manager()), 1);
        trace->clear();
        shell->window()->preferences()->findChild<QPushButton*>(QStringLiteral("pushButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(trace->contains("STATUS/METERMANAGER: end of deleteBuffers()"), 5000);
        QVERIFY(trace->contains("STATUS/BUFFER: No buffer folder yet, nothing deleted"));
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("sentinel.txt"))), QByteArray("sentinel"));
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("orvel_config.xml"))));
    }
};

TARNWICK_TEST_MAIN(ApplicationTest)
#include "tst_application.moc"
