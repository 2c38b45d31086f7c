#include "control/Meter.h"
#include "control/MeterManager.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialLinkState.h"
#include "platform/ThreadCall.h"
#include "protocol/CommProtocol.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"
#include "support/ObjectInThread.h"
#include "support/TestMain.h"
#include "ui/ControlWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"
#include "ui/PlotControls.h"

#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {
constexpr int startUpLimitMs = 30000;
constexpr int sampleLimitMs = 15000;

// Without data sets and clock: the start-up ends in "Ready" with nothing
// more to ask.
MeterModel plain(MeterModel model)
{
    model.propertyText.replace(":POSS_FILE_HEAD", "");
    model.propertyText.replace(":TRACK_TIME", "");
    return model;
}
} // namespace

// Live operation as the application runs it: a meter manager in a worker
// thread connects an emulated meter over a pty, its panels in this (the GUI)
// thread. What the user sees of single samples, and a Disconnect while the
// plot is being zoomed during a fast stream.
class MeterLivePanelsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<EmulatedMeter> em;
    std::unique_ptr<MeterStream> stream;
    std::unique_ptr<ObjectInThread> worker;
    MeterManager* manager = nullptr;
    Meter* meter = nullptr;
    QPointer<MeterGui> gui;
    QStringList statuses;

    bool inWorker(const std::function<void()>& fn)
    {
        return QMetaObject::invokeMethod(worker->object, fn, Qt::BlockingQueuedConnection);
    }

    bool connectMeter(const MeterModel& model)
    {
        resetSerialLinkState();
        StoreFlags::reset();
        em = std::make_unique<EmulatedMeter>();
        model.installInto(*em);
        stream = std::make_unique<MeterStream>(*em, model);
        worker = std::make_unique<ObjectInThread>();
        manager = new MeterManager(qApp->thread(), nullptr, &worker->thread, 0);
        manager->moveToThread(&worker->thread);
        connect(manager, &MeterManager::onSetStatus, this, [this](const QString& text) { statuses.append(text); });
        inWorker([this] {
            manager->onReadyConnectMeter(COMM_SERIAL, em->portPath(), QStringLiteral("meter"));
            meter = manager->connectedMeter();
            gui = meter->gui;
        });
        return QTest::qWaitFor([this] { return !statuses.isEmpty() && statuses.last() == QLatin1String("Ready"); },
                               startUpLimitMs)
            && QTest::qWaitFor([this] { return meter->dataBuffer->sharedViewData()->plotReady.load(); });
    }

    // Lines the data table shows.
    int tableLines() const
    {
        const auto* text = gui->dataTable->findChild<QPlainTextEdit*>(QStringLiteral("dataTextBox"));
        return text ? text->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() : -1;
    }

    qint64 newestIndex() const
    {
        QMutexLocker lock(meter->dataBuffer->new_data_mutex);
        return meter->dataBuffer->writeIndex;
    }

    void disconnectAndWait()
    {
        ThreadCall::invoke(manager, [this] { manager->onReadyDisconnectMeter(COMM_SERIAL); });
        QTRY_VERIFY_WITH_TIMEOUT(gui.isNull(), startUpLimitMs);
        int left = -1;
        QVERIFY(inWorker([&] { left = manager->meterCount() + manager->retiringCount(); }));
        QCOMPARE(left, 0);
        meter = nullptr;
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanup()
    {
        if (manager) {
            if (meter)
                disconnectAndWait();
            inWorker([this] { delete manager; });
            manager = nullptr;
        }
        worker.reset();
        stream.reset();
        em.reset();
        statuses.clear();
    }

    // Period 0: each Stream press adds one line to the data table and ends
    // on "Ready".
    void singleSampleAddsOneLinePerPress()
    {
        QVERIFY(connectMeter(plain(MeterModels::batteryImpedanceMeter())));
        ControlWidget* control = gui->treeView->controlWidget;
        const int before = tableLines();
        for (int press = 1; press <= 3; ++press) {
            emit control->readyPlay(true);
            QTRY_COMPARE_WITH_TIMEOUT(tableLines(), before + press, sampleLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(statuses.last() == QLatin1String("Ready"), sampleLimitMs);
            QTest::qWait(400);
            QCOMPARE(tableLines(), before + press);
            QCOMPARE(statuses.last(), QStringLiteral("Ready"));
        }
        QCOMPARE(stream->frames().size(), 3);
    }

    // Disconnect while the plot is zoomed and reset again and again during a
    // stream at 0.1 s: the Meter goes only once the panels have let go of it
    // (the sanitizer build finds any use of it after).
    void disconnectWhileStreamingAndZooming()
    {
        MeterModel model = plain(MeterModels::threeAxisGaussmeter());
        model.settingsText = ":CURR_FREQ=1:VAR_ADC=1:REC_CHG=0:DC_WITH_PH=1:";
        QVERIFY(connectMeter(model));
        emit gui->treeView->controlWidget->readyPlay(true);
        QTRY_VERIFY_WITH_TIMEOUT(newestIndex() >= 20, sampleLimitMs);

        QPointer<DataPlot> plot = gui->dataPlot;
        QPointer<PlotControls> controls = gui->plotControls;
        int drags = 0;
        QTimer drag;
        connect(&drag, &QTimer::timeout, this, [&] {
            if (!plot || !controls)
                return;
            ++drags;
            const QDateTime now = QDateTime::currentDateTime();
            const qint64 span = 200 + 300 * (drags % 7);
            emit plot->onZoomChanged(now.addMSecs(-2 * span), now.addMSecs(-span), drags % 3 != 0);
            if (drags % 10 == 0)
                emit controls->resetZoom();
        });
        drag.start(3);
        QTRY_VERIFY_WITH_TIMEOUT(drags >= 20, sampleLimitMs);
        // The drags go on while the meter leaves, and after.
        disconnectAndWait();
        QTest::qWait(100);
        drag.stop();
    }
};

TARNWICK_TEST_MAIN(MeterLivePanelsTest)
#include "tst_meterlivepanels.moc"
