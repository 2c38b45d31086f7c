#include "control/Meter.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "data/StoreFlags.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"
#include "support/SignalRecorder.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/ControlWidget.h"
#include "ui/DataPlot.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"
#include "ui/PlotControls.h"
#include "ui/PlotTime.h"

#include <QComboBox>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

namespace {
const QString deadPort = QStringLiteral("/dev/tarnwick-no-such-port");
constexpr int blockRecords = 64;
constexpr qint64 stepMs = 10;
constexpr int startUpLimitMs = 30000;
} // namespace

// The plot's zoom, pan, reset and scroll mode reaching the Meter: when the
// view is reloaded from the buffer file, at which decimation and over which
// window; first on a store filled directly, then with the panels across
// threads while an emulated meter streams.
class MeterPlotViewTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Meter> meter;
    QDateTime base;

    MeterDataBuffer& store() { return *meter->dataBuffer; }

    QDateTime at(qint64 record) const { return base.addMSecs(record * stepMs); }

    // A store of blocks of 64 records, `count` samples 10 ms apart.
    void fill(int count)
    {
        meter = std::make_unique<Meter>(COMM_SERIAL, deadPort);
        store().init(1, blockRecords, QStringLiteral("Plot View Test"));
        store().setADCSetting(1, 0);
        store().setOverRanges(QList<float>(), QList<float>());
        base = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
        for (int i = 0; i < count; ++i)
            store().appendDataPoints(at(i), { double(i) });
    }

    QPair<QDateTime, QDateTime> viewRange()
    {
        QMutexLocker lock(store().new_data_mutex);
        const QVector<QDateTime>& view = *store().view_time_vector;
        return view.isEmpty() ? qMakePair(QDateTime(), QDateTime()) : qMakePair(view.first(), view.last());
    }

    int viewSize()
    {
        QMutexLocker lock(store().new_data_mutex);
        return store().view_time_vector->size();
    }

    // The operation of a Meter in another thread, read in that thread while
    // this one's events go on (the Meter may be waiting for its panels here).
    static MeterOperation operationOf(Meter* other)
    {
        struct Answer
        {
            std::atomic<bool> given { false };
            std::atomic<int> operation { OP_NONE };
        };
        const auto answer = std::make_shared<Answer>();
        QMetaObject::invokeMethod(
            other,
            [other, answer] {
                answer->operation = other->currentOperation();
                answer->given = true;
            },
            Qt::QueuedConnection);
        if (!QTest::qWaitFor([&] { return answer->given.load(); }, startUpLimitMs))
            return MeterOperation(-1); // no answer: equal to no operation
        return MeterOperation(answer->operation.load());
    }

    // Milliseconds per record over the whole store, as the decimation is worked out.
    double msPerRecord()
    {
        QDateTime newest;
        store().newestRecordTime(&newest);
        return double(store().t0.msecsTo(newest)) / double(store().getNumRecords());
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void init()
    {
        resetSerialLinkState();
        StoreFlags::reset();
        Meter::resetSharedState();
    }

    void cleanup()
    {
        if (meter)
            store().deleteBuffFile();
        meter.reset();
    }

    // Every sample in the view already: a zoom in reloads nothing.
    void zoomInAtFullResolutionReloadsNothing()
    {
        fill(30);
        QCOMPARE(store().resFactor, quint64(1));
        Meter::lastZoomSpan = 100000;
        QSignalSpy replot(meter.get(), &Meter::readyPlot);
        meter->zoomChanged(at(5), at(10), true);
        QCOMPARE(replot.count(), 0);
        QCOMPARE(viewSize(), 30);
        QCOMPARE(Meter::lastZoomSpan, 5 * stepMs);
    }

    // A zoom in reloads once the decimation it needs falls below half the
    // view's; the view then starts at the window with every record (the
    // store fills it from there, write buffer included).
    void zoomInReloadsBelowHalfTheDecimation()
    {
        fill(512);
        const quint64 r = store().resFactor;
        QVERIFY2(r >= 4, qPrintable(QString::number(r)));
        const double perRecord = msPerRecord();
        Meter::lastZoomSpan = 10 * 512 * stepMs;
        QSignalSpy replot(meter.get(), &Meter::readyPlot);

        // Needs exactly half the view's decimation: not yet.
        const qint64 notYet = qint64((double(r / 2) - 0.5) * blockRecords * perRecord);
        meter->zoomChanged(at(100), at(100).addMSecs(notYet), true);
        QCOMPARE(replot.count(), 0);
        QCOMPARE(store().resFactor, r);

        const qint64 narrow = qint64(0.5 * blockRecords * perRecord);
        meter->zoomChanged(at(200), at(200).addMSecs(narrow), true);
        QCOMPARE(replot.count(), 1);
        QCOMPARE(store().resFactor, quint64(1));
        QCOMPARE(viewRange().first, at(200));
        QCOMPARE(viewRange().second, at(200 + blockRecords - 1));
        QCOMPARE(viewSize(), blockRecords);
    }

    // A pan inside the loaded view reloads nothing; beyond its right end it
    // reloads, half a span each side, only towards data older than the newest.
    void pans()
    {
        fill(512);
        Meter::lastZoomSpan = 10 * 512 * stepMs;
        meter->zoomChanged(at(200), at(220), true);
        QCOMPARE(viewRange(), qMakePair(at(200), at(263)));
        QSignalSpy replot(meter.get(), &Meter::readyPlot);

        meter->zoomChanged(at(230), at(250), false);
        QCOMPARE(replot.count(), 0);

        meter->zoomChanged(at(250), at(280), false);
        QCOMPARE(replot.count(), 1);
        QCOMPARE(viewRange().first, at(235));

        // Past the newest sample: nothing newer to load.
        meter->zoomChanged(at(600), at(620), false);
        QCOMPARE(replot.count(), 1);
        // Left of the view, after the first sample.
        meter->zoomChanged(at(150), at(170), false);
        QCOMPARE(replot.count(), 2);
        QCOMPARE(viewRange().first, at(140));
    }

    // A zoom out beyond the view reloads with half a span each side; at the
    // coarsest decimation there is nothing more to load.
    void zoomOut()
    {
        fill(512);
        Meter::lastZoomSpan = 10 * 512 * stepMs;
        meter->zoomChanged(at(200), at(220), true);
        QVERIFY(store().resFactor < store().maxResFactor);
        TraceRecorder trace;
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false\ntarnwick.control.meter=true"));
        QSignalSpy replot(meter.get(), &Meter::readyPlot);
        meter->zoomChanged(at(180), at(260), true);
        initTestCase();
        QVERIFY(trace.contains(QStringLiteral("Zooming out")));
        QCOMPARE(replot.count(), 1);
        QCOMPARE(viewRange().first, at(140));
        QCOMPARE(Meter::lastZoomSpan, 80 * stepMs);

        store().resFactor = store().maxResFactor;
        store().zoomStartIndex = 5;
        meter->zoomChanged(at(0), at(700), true);
        QCOMPARE(replot.count(), 1);
        QCOMPARE(store().zoomStartIndex, qint64(0));
    }

    // A span of 0 is a zoom in; a negative one, compared unsigned, a zoom out.
    void spanComparisons()
    {
        fill(512);
        Meter::lastZoomSpan = 100;
        TraceRecorder trace;
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false\ntarnwick.control.meter=true"));
        meter->zoomChanged(at(300), at(300), true);
        QVERIFY(trace.contains(QStringLiteral("Zooming in")));
        QCOMPARE(Meter::lastZoomSpan, qint64(0));
        trace.clear();
        meter->zoomChanged(at(250), at(240), true);
        initTestCase();
        QVERIFY(trace.contains(QStringLiteral("Zooming out")));
        QCOMPARE(Meter::lastZoomSpan, -10 * stepMs);
    }

    // Reset: every curve shown, the view from the first sample to the newest.
    void resetShowsEverything()
    {
        fill(512);
        Meter::lastZoomSpan = 10 * 512 * stepMs;
        meter->zoomChanged(at(200), at(220), true);
        QSignalSpy showAll(meter.get(), &Meter::showAllDataLines);
        QSignalSpy plotAll(meter.get(), &Meter::ready_plot_all);
        meter->setPlotRange();
        QCOMPARE(showAll.count(), 1);
        QCOMPARE(plotAll.count(), 1);
        QCOMPARE(viewRange().first, at(0));
        QVERIFY(viewRange().second >= at(511 - int(store().resFactor)));
    }

    // With no record (a stopped recording cleared the store) a zoom, a pan or
    // a reset changes nothing.
    void emptyStoreChangesNothing()
    {
        fill(512);
        store().clearBuffers();
        QSignalSpy replot(meter.get(), &Meter::readyPlot);
        QSignalSpy plotAll(meter.get(), &Meter::ready_plot_all);
        Meter::lastZoomSpan = 50;
        meter->zoomChanged(at(10), at(20), true);
        QCOMPARE(Meter::lastZoomSpan, 10 * stepMs);
        meter->zoomChanged(at(10), at(200), true);
        meter->zoomChanged(at(30), at(40), false);
        meter->setPlotRange();
        QCOMPARE(replot.count(), 0);
        QCOMPARE(plotAll.count(), 0);
        QCOMPARE(viewSize(), 0);
        QCOMPARE(store().viewStartTime, at(40));
    }

    // The scroll modes with the panels, across threads, while a meter
    // streams; then, paused, a zoom in reloads every sample of its window
    // from the buffer file.
    void scrollModesAndZoomedReloadWhileStreaming()
    {
        EmulatedMeter em;
        QVERIFY(em.isOpen());
        MeterModel model = MeterModels::threeAxisGaussmeter();
        model.settingsText = ":CURR_FREQ=1:VAR_ADC=1:REC_CHG=0:DC_WITH_PH=1:";
        model.installInto(em);
        MeterStream stream(em, model);

        QThread worker;
        worker.start();
        QObject inWorker;
        inWorker.moveToThread(&worker);
        Meter* live = nullptr;
        MeterGui* gui = nullptr;
        auto inWorkerThread = [&](const std::function<void()>& fn) {
            QMetaObject::invokeMethod(&inWorker, fn, Qt::BlockingQueuedConnection);
        };
        inWorkerThread([&] {
            live = new Meter(COMM_SERIAL, em.portPath());
            gui = new MeterGui;
            live->gui = gui;
            connect(gui, &MeterGui::gui_init_complete, live, &Meter::onGuiInitComplete);
            connect(live, &Meter::gui_init, gui, &MeterGui::on_sett_rcvd);
            connect(live, &Meter::clear_data, gui, &MeterGui::clear_data);
            gui->moveToThread(qApp->thread());
        });
        // Emitted in the worker, read here.
        SignalRecorder status(live, &Meter::setStatus);
        SignalRecorder samples(live->serialInterface, &SerialInterface::readyDataSample);
        QMetaObject::invokeMethod(gui, "init", Qt::QueuedConnection,
                                  Q_ARG(QSharedPointer<SharedViewData>, live->dataBuffer->sharedViewData()));
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().first().toString() == "Ready", startUpLimitMs);
        QTRY_VERIFY(live->dataBuffer->sharedViewData()->plotReady.load());
        // A small store: a few seconds of stream fill several blocks.
        inWorkerThread([&] { live->dataBuffer->init(3, blockRecords, live->settings->meterName); });

        ControlWidget* control = gui->treeView->controlWidget;
        emit control->readyPlay(true);
        QTRY_VERIFY_WITH_TIMEOUT(samples.count() >= 260, startUpLimitMs);

        auto* styles = gui->plotControls->findChild<QComboBox*>();
        QVERIFY(styles);
        for (int mode : { 2, 1, 0 }) {
            emit styles->activated(mode);
            QCOMPARE(gui->plotControls->plotStyle(), mode);
            QCOMPARE(gui->dataPlot->scrollMode, mode);
            QCOMPARE(gui->dataPlot->magnifier->scrollMode, mode);
            gui->dataPlot->updateAxes();
            const QDateTime left = PlotTime::toTime(gui->dataPlot->axisScaleDiv(QwtPlot::xBottom).lowerBound(),
                                                    gui->dataPlot->timeOrigin());
            QMutexLocker lock(live->dataBuffer->new_data_mutex);
            QCOMPARE(int(live->dataBuffer->scrollMode), mode);
            QCOMPARE(live->dataBuffer->viewStartTime, left);
        }

        emit control->readyPlay(false);
        QTRY_COMPARE_WITH_TIMEOUT(operationOf(live), OP_NONE, startUpLimitMs);
        QTest::qWait(200);

        QDateTime from;
        QDateTime to;
        {
            QMutexLocker lock(live->dataBuffer->new_data_mutex);
            QVERIFY(live->dataBuffer->resFactor > 1);
            QVERIFY(live->dataBuffer->hddIndex > 2 * blockRecords);
            const QVector<QDateTime>& view = *live->dataBuffer->view_time_vector;
            from = view.at(view.size() / 4);
            to = from.addMSecs(300);
        }
        Meter::lastZoomSpan = std::numeric_limits<qint64>::max();
        SignalRecorder replot(live, &Meter::readyPlot);
        emit gui->dataPlot->onZoomChanged(from, to, true);
        QCOMPARE(replot.count(), 1);
        {
            QMutexLocker lock(live->dataBuffer->new_data_mutex);
            QCOMPARE(live->dataBuffer->resFactor, quint64(1));
            const QVector<QDateTime>& view = *live->dataBuffer->view_time_vector;
            const QVector<float>& bx = *live->dataBuffer->data_vecs->at(0);
            QVERIFY(view.size() >= 5);
            QVERIFY(view.first() <= from && view.first() >= from.addMSecs(-200));
            // Every sample of the window, as the meter sent it.
            const QList<MeterStream::Frame> frames = stream.frames();
            int k = -1;
            for (int i = 0; i < frames.size() && k < 0; ++i) {
                if (float(MeterStream::value(frames.at(i).sample, 0, frames.at(i).decimals.value(1))) == bx.first())
                    k = i;
            }
            QVERIFY(k >= 0);
            for (int i = 0; i < bx.size(); ++i) {
                const MeterStream::Frame& frame = frames.at(k + i);
                QCOMPARE(bx.at(i), float(MeterStream::value(frame.sample, 0, frame.decimals.value(1))));
            }
        }

        QPointer<MeterGui> guiAlive = gui;
        const QString bufferFile = live->dataBuffer->bufferFilePath;
        inWorkerThread([&] { delete live; });
        QTRY_VERIFY(guiAlive.isNull());
        QFile::remove(bufferFile);
        worker.quit();
        worker.wait();
    }
};

TARNWICK_TEST_MAIN(MeterPlotViewTest)
#include "tst_meterplotview.moc"
