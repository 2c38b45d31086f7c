#include "data/MeterDataBuffer.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "support/TestMain.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"
#include "ui/NumDisplay.h"
#include "ui/PlotControls.h"
#include "ui/PlotCurves.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <qwt_plot_canvas.h>

#include <atomic>
#include <memory>

namespace {
const QString headers = QStringLiteral("Time,Impedance (mOhm),Battery Voltage (V)");

Properties testProperties()
{
    Properties p;
    p.commProto = 0;
    p.meterName = QStringLiteral("TESTMETER");
    p.baseFreq = 0.1f;
    p.adcSetting.setTableHeaders(headers);
    return p;
}

Settings testSettings(float period)
{
    Settings s;
    s.meterName = QStringLiteral("TESTMETER");
    s.streamPeriod = period;
    s.currFreq = quint16(period * 10.0f + 0.5f);
    s.adcSetting.setTableHeaders(headers);
    s.adcSetting.setDecPos({ 999.9f, 99.99f, 9.999f }, { 3, 1, 3 });
    return s;
}

// The refresh sleeps and no wake is still on its way to it: a change that the
// last refresh already showed may have posted one, which then runs a tick.
bool settledAsleep(MeterGui& gui)
{
    QCoreApplication::sendPostedEvents(&gui, QEvent::MetaCall);
    return gui.refreshAsleep();
}

int lines(DataTable* table)
{
    const QString text = table->findChild<QPlainTextEdit*>()->toPlainText();
    return text.isEmpty() ? 0 : text.split(QLatin1Char('\n')).size();
}

// The sample number in a table line "time, n, n / 100".
int sampleOf(const QString& line)
{
    return line.section(QLatin1Char(','), 1, 1).trimmed().toInt();
}

QStringList tableLines(DataTable* table)
{
    const QString text = table->findChild<QPlainTextEdit*>()->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The paints of a GUI's plot canvas, each with the refresh ticks before it
// and the newest sample (the first channel's value) the curves then held.
class PaintLog : public QObject
{
public:
    struct Paint
    {
        int tick;
        int newest;
    };

    explicit PaintLog(MeterGui& gui)
        : plot(gui.dataPlot)
    {
        plot->canvas->installEventFilter(this);
        // Counted after the refresh's own slot: a paint the refresh asked
        // for comes after its tick.
        connect(gui.refreshTimer, &QTimer::timeout, this, [this] { ++ticks; });
    }

    QList<Paint> paints;
    int ticks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.append({ ticks, newestShown() });
        return QObject::eventFilter(watched, event);
    }

private:
    int newestShown() const
    {
        const Curve1* curve = plot->curves[0];
        return curve && curve->dataSize() > 0 ? int(curve->sample(int(curve->dataSize()) - 1).y()) : 0;
    }

    DataPlot* plot;
};

// A producer in a thread of its own, as the worker is: it appends samples to
// the store and writes the newest sample's texts through its entrance,
// then tells the GUI (as data_rdy does) when asked to.
class Producer : public QThread
{
public:
    Producer(MeterDataBuffer* store, MeterGui* gui, int samples, int periodMs, bool announce,
             bool waitForShown = false)
        : store(store)
        , gui(gui)
        , samples(samples)
        , periodMs(periodMs)
        , announce(announce)
        , waitForShown(waitForShown)
    {
    }

    std::atomic<int> produced { 0 };

protected:
    void run() override
    {
        const QSharedPointer<SharedViewData> view = store->sharedViewData();
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= samples; ++i) {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            store->appendDataPoints(now, { double(i), double(i) / 100.0 });
            const QList<QString> data { now.toString(QStringLiteral("h:mm:ss.zzz")), QString::number(i),
                                        QString::number(double(i) / 100.0) };
            const QList<QString> peaks { now.toString(QStringLiteral("h:mm:ss.zzz")), QString::number(i),
                                         QString::number(i) };
            view->setNewestTexts(&data, &peaks);
            ++produced;
            if (announce) {
                QMetaObject::invokeMethod(gui, "on_data_rdy", Qt::QueuedConnection);
                if (waitForShown)
                    awaitTaken(*view);
            }
            if (periodMs > 0) {
                const qint64 due = qint64(i) * periodMs;
                while (clock.elapsed() < due)
                    QThread::msleep(1);
            }
        }
    }

private:
    // A slow stream's next sample comes long after the GUI took this one; on
    // a loaded machine the wait stands for that time.
    static void awaitTaken(SharedViewData& view)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            if (view.newestData().isEmpty())
                return;
            QThread::msleep(1);
        }
    }

    MeterDataBuffer* store;
    MeterGui* gui;
    int samples;
    int periodMs;
    bool announce;
    bool waitForShown;
};

// The meter's panels in one window, as the main window docks them, counting
// the window's repaints: each is one pass over what changed and one copy to
// the screen.
class OneWindow : public QObject
{
public:
    explicit OneWindow(MeterGui& gui)
        : panels { gui.plotDock, gui.treeView, gui.dataTable, gui.peakTable }
    {
        for (QDockWidget* panel : panels)
            window.addDockWidget(Qt::LeftDockWidgetArea, panel);
        gui.show_data_plot();
        gui.show_data_table();
        gui.show_meter_tree_view();
        window.resize(1200, 900);
        window.show();
        window.installEventFilter(this);
    }

    // The panels stay the GUI's: it deletes them.
    ~OneWindow() override
    {
        window.removeEventFilter(this);
        for (QDockWidget* panel : panels) {
            window.removeDockWidget(panel);
            panel->setParent(nullptr);
        }
    }

    QMainWindow window;
    int repaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window && event->type() == QEvent::UpdateRequest)
            ++repaints;
        return QObject::eventFilter(watched, event);
    }

private:
    const QList<QDockWidget*> panels;
};

// What a sample brings, written as the worker writes it: its point, its texts
// and (by a signal of its own, after them) its peaks.
void appendSample(MeterDataBuffer& store, MeterGui& gui, int i, bool slow)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    store.appendDataPoints(now, { double(i), double(i) / 100.0 });
    const QString time = now.toString(QStringLiteral("h:mm:ss.zzz"));
    const QList<QString> data { time, QString::number(i), QString::number(double(i) / 100.0) };
    const QList<QString> peaks { time, QString::number(i), QString::number(i) };
    store.sharedViewData()->setNewestTexts(&data, &peaks);
    if (slow)
        QMetaObject::invokeMethod(&gui, "on_data_rdy", Qt::QueuedConnection);
    QMetaObject::invokeMethod(&gui, "onPeakRCVD", Qt::QueuedConnection, Q_ARG(QList<QString>, peaks));
}

QString peakShown(MeterGui& gui, int display)
{
    return gui.treeView->display_list.at(display)->findChild<QTextEdit*>("peakDataText")->toPlainText();
}

// Whatever the last refresh asked for is laid out and painted now.
void settlePaints()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}
} // namespace

// The per-meter GUI: its panels, its refresh of plot, tables and displays
// from the store's shared items while another thread fills them.
class MeterGuiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MeterDataBuffer> store;
    std::unique_ptr<MeterGui> gui;

    void makeGui(float period)
    {
        store = std::make_unique<MeterDataBuffer>();
        store->init(2, 4096, QStringLiteral("Test Meter"));
        store->setADCSetting(2, 0);
        gui = std::make_unique<MeterGui>();
        gui->init(store->sharedViewData());
        gui->on_sett_rcvd(testProperties(), testSettings(period));
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
    }

    void cleanup()
    {
        gui.reset();
        store.reset();
    }

    // Made in the worker thread with nothing in it, moved, then built in the
    // GUI thread: every panel, each hidden, and the answer once.
    void panelsMadeInTheGuiThreadAndHidden()
    {
        store = std::make_unique<MeterDataBuffer>();
        QThread worker;
        worker.start();
        QObject inWorker;
        inWorker.moveToThread(&worker);
        MeterGui* made = nullptr;
        QMetaObject::invokeMethod(
            &inWorker,
            [&made] {
                made = new MeterGui;
                made->moveToThread(qApp->thread());
            },
            Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
        gui.reset(made);
        QCOMPARE(gui->thread(), qApp->thread());
        QVERIFY(!gui->treeView && !gui->refreshTimer && !gui->dataPlot);

        QSignalSpy complete(gui.get(), &MeterGui::gui_init_complete);
        QMetaObject::invokeMethod(gui.get(), "init", Qt::QueuedConnection,
                                  Q_ARG(QSharedPointer<SharedViewData>, store->sharedViewData()));
        QTRY_COMPARE(complete.count(), 1);

        const QList<QWidget*> panels = { gui->treeView, gui->dataTable, gui->peakTable, gui->plotDock,
                                         gui->dataManager };
        for (QWidget* panel : panels) {
            QVERIFY(panel);
            QVERIFY(panel->isHidden());
            QVERIFY(!panel->parent());
            QCOMPARE(panel->thread(), qApp->thread());
        }
        QCOMPARE(gui->dataTable->windowTitle(), QStringLiteral("Data Table"));
        QCOMPARE(gui->peakTable->windowTitle(), QStringLiteral("Peak Hold Table"));
        QCOMPARE(gui->plotDock->windowTitle(), QStringLiteral("Data Plot"));
        QCOMPARE(gui->dataPlot->windowTitle(), QStringLiteral("Plot"));
        QVERIFY(gui->plotDock->isAncestorOf(gui->dataPlot));
        QVERIFY(gui->plotDock->isAncestorOf(gui->plotControls));
        QCOMPARE(gui->plotDock->minimumSize(), QSize(600, 500));
        QVERIFY(gui->saveDialog);
        QCOMPARE(gui->saveDialog->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(!gui->saveDialog->isModal());
        QVERIFY(gui->saveDialog->windowTitle().isEmpty() || gui->saveDialog->windowTitle() == "Save As");
        QCOMPARE(gui->new_data_mutex, &store->sharedViewData()->mutex);
        QCOMPARE(gui->new_data, store->new_data);
        QCOMPARE(gui->new_peaks, store->new_peaks);
        QCOMPARE(gui->refreshTimer->parent(), gui.get());
        QCOMPARE(gui->refreshTimer->interval(), 16);
        QCOMPARE(gui->textTimer->interval(), 250);
        QVERIFY(gui->textTimer->isSingleShot());
        QTest::qWait(100);
        QCOMPARE(complete.count(), 1);
    }

    void slowOrFast_data()
    {
        QTest::addColumn<float>("period");
        QTest::addColumn<bool>("slow");
        QTest::newRow("0.1 s") << 0.1f << false;
        QTest::newRow("0.125 s") << 0.125f << true;
        QTest::newRow("1 s") << 1.0f << true;
        QTest::newRow("single samples") << 0.0f << true;
    }

    void slowOrFast()
    {
        QFETCH(float, period);
        QFETCH(bool, slow);
        makeGui(period);
        QCOMPARE(gui->slowStream, slow);
        QCOMPARE(gui->treeView->display_list.size(), 2);
    }

    // A fast stream: the plot follows the samples, at most once a refresh
    // tick, and paints only after a change; the texts come at most every
    // 250 ms, each time the newest sample: samples every 0.1 s (or faster)
    // give the table about four lines a second.
    void fastStreamTextsAtMostEvery250Ms_data()
    {
        QTest::addColumn<int>("sampleMs");
        QTest::newRow("every 0.1 s") << 100;
        QTest::newRow("every 5 ms") << 5;
    }

    void fastStreamTextsAtMostEvery250Ms()
    {
        QFETCH(int, sampleMs);
        makeGui(0.1f);
        gui->show_data_plot();
        QVERIFY(QTest::qWaitForWindowExposed(gui->plotDock));
        gui->dataTable->clear_data_set();
        PaintLog log(*gui);

        const int samples = 3000 / sampleMs;
        Producer producer(store.get(), gui.get(), samples, sampleMs, false);
        QElapsedTimer clock;
        clock.start();
        producer.start();
        while (!producer.isFinished())
            QTest::qWait(20);
        QCOMPARE(producer.produced.load(), samples);

        // The newest sample reaches the plot and the table in the end.
        QTRY_VERIFY(!log.paints.isEmpty() && log.paints.last().newest == samples);
        QTRY_VERIFY(lines(gui->dataTable) > 0 && sampleOf(tableLines(gui->dataTable).last()) == samples);
        // Then the refresh sleeps (a settled plot may redraw its axes once
        // more first) and nothing is painted or ticks.
        QTRY_VERIFY(settledAsleep(*gui));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        const int paintsSettled = log.paints.size();
        const int ticksSettled = log.ticks;
        QTest::qWait(10 * MeterGui::refreshIntervalMs);
        QCOMPARE(log.paints.size(), paintsSettled);
        QCOMPARE(log.ticks, ticksSettled);

        // At most one paint a tick, never an older sample than the one before.
        for (int i = 1; i < log.paints.size(); ++i) {
            const PaintLog::Paint& before = log.paints.at(i - 1);
            const PaintLog::Paint& paint = log.paints.at(i);
            QVERIFY2(paint.tick > before.tick, qPrintable(QStringLiteral("paints %1 and %2 in tick %3")
                                                                .arg(i - 1).arg(i).arg(paint.tick)));
            QVERIFY2(paint.newest >= before.newest, qPrintable(QString::number(i)));
        }

        // Texts at most every 250 ms (a coarse timer may fire up to 5 % early),
        // each the newest sample then.
        const qint64 ran = clock.elapsed();
        const int shown = lines(gui->dataTable);
        QVERIFY2(shown <= ran / (MeterGui::textIntervalMs * 95 / 100) + 1,
                 qPrintable(QStringLiteral("%1 lines in %2 ms").arg(shown).arg(ran)));
        QVERIFY(lines(gui->peakTable) >= shown - 1);
        int previous = 0;
        for (const QString& line : tableLines(gui->dataTable)) {
            const int sample = sampleOf(line);
            QVERIFY2(sample > previous, qPrintable(line));
            previous = sample;
        }
    }

    // A slow stream: everything once per sample, on the sample's data_rdy.
    void slowStreamTextsOnEverySample_data()
    {
        QTest::addColumn<float>("period");
        QTest::newRow("0.5 s") << 0.5f;
        QTest::newRow("single samples") << 0.0f;
    }

    void slowStreamTextsOnEverySample()
    {
        QFETCH(float, period);
        makeGui(period);
        const int samples = 12;
        Producer producer(store.get(), gui.get(), samples, 100, true, true);
        producer.start();
        while (!producer.isFinished())
            QTest::qWait(20);
        QTRY_COMPARE(lines(gui->dataTable), samples);
        QCOMPARE(lines(gui->peakTable), samples);
        QCOMPARE(sampleOf(tableLines(gui->dataTable).last()), samples);
        QVERIFY(!gui->newDataReady);
        // Nothing more without a new sample.
        QTest::qWait(300);
        QCOMPARE(lines(gui->dataTable), samples);
    }

    // While nothing changes the refresh sleeps: no tick runs and nothing is
    // drawn. Each change wakes it and reaches the screen; then it sleeps again.
    void refreshSleepsUntilSomethingChanges_data()
    {
        QTest::addColumn<float>("period");
        QTest::addColumn<QString>("change");
        QTest::newRow("fast, sample") << 0.1f << "sample";
        QTest::newRow("fast, peaks only") << 0.1f << "peaks";
        QTest::newRow("fast, time format") << 0.1f << "time format";
        QTest::newRow("fast, plot size") << 0.1f << "size";
        QTest::newRow("fast, zoom") << 0.1f << "zoom";
        QTest::newRow("slow, sample") << 1.0f << "sample";
        QTest::newRow("single samples, sample") << 0.0f << "sample";
    }
    void refreshSleepsUntilSomethingChanges()
    {
        QFETCH(float, period);
        QFETCH(QString, change);
        makeGui(period);
        gui->show_data_plot();
        gui->show_data_table();
        QVERIFY(QTest::qWaitForWindowExposed(gui->plotDock));
        const bool slow = period == 0.0f || period >= 0.125f;
        Producer first(store.get(), gui.get(), 1, 0, slow);
        first.start();
        QVERIFY(first.wait(5000));
        const DataPlot* plot = gui->dataPlot;
        QTRY_COMPARE(plot->curves[0]->dataSize(), size_t(1));
        QTRY_COMPARE(lines(gui->dataTable), 1);
        QTRY_VERIFY(settledAsleep(*gui));
        // What the last refresh drew is laid out and painted now, not by
        // events still on their way.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        gui->plotDock->repaint();

        QSignalSpy ticks(gui->refreshTimer, &QTimer::timeout);
        PaintLog paints(*gui);
        QTest::qWait(300);
        QCOMPARE(ticks.count(), 0);
        QCOMPARE(paints.paints.size(), 0);

        const double firstX = plot->curves[0]->sample(0).x();
        if (change == QLatin1String("sample")) {
            Producer second(store.get(), gui.get(), 1, 0, slow);
            second.start();
            QVERIFY(second.wait(5000));
            QTRY_COMPARE(plot->curves[0]->dataSize(), size_t(2));
            QTRY_COMPARE(lines(gui->dataTable), 2);
        } else if (change == QLatin1String("peaks")) {
            QThread* worker = QThread::create([this] {
                const QList<QString> peaks { QStringLiteral("0:00:09.000"), QStringLiteral("97"), QStringLiteral("98") };
                store->sharedViewData()->setNewestTexts(nullptr, &peaks);
            });
            worker->start();
            QVERIFY(worker->wait(5000));
            delete worker;
            QTRY_VERIFY(tableLines(gui->peakTable).last().contains(QLatin1String("97")));
        } else if (change == QLatin1String("time format")) {
            gui->dataPlot->set_abs_time(true);
            QTRY_VERIFY(plot->curves[0]->sample(0).x() != firstX);
        } else if (change == QLatin1String("zoom")) {
            // As the panner moves the window: through QwtPlot, by a step
            // too small to change the layout.
            QwtPlot* qwt = gui->dataPlot;
            const QwtInterval window = qwt->axisInterval(QwtPlot::xBottom);
            qwt->setAxisScale(QwtPlot::xBottom, window.minValue() + 1.0, window.maxValue() + 1.0);
            qwt->replot();
        } else {
            const QSize canvas = plot->canvas->size();
            gui->plotDock->resize(gui->plotDock->width() + 40, gui->plotDock->height() + 30);
            QTRY_VERIFY(plot->canvas->size() != canvas);
        }
        QTRY_VERIFY(ticks.count() > 0);
        if (change != QLatin1String("peaks"))
            QTRY_VERIFY(!paints.paints.isEmpty());
        QTRY_VERIFY(settledAsleep(*gui));
    }

    // A sample's point, texts and peaks reach the window in one repaint,
    // though the peaks come by a signal of their own.
    void aSampleIsPaintedOnce_data()
    {
        QTest::addColumn<float>("period");
        QTest::newRow("fast") << 0.1f;
        QTest::newRow("slow") << 1.0f;
        QTest::newRow("single samples") << 0.0f;
    }

    void aSampleIsPaintedOnce()
    {
        QFETCH(float, period);
        makeGui(period);
        const bool slow = gui->slowStream;
        OneWindow one(*gui);
        QVERIFY(QTest::qWaitForWindowExposed(&one.window));
        appendSample(*store, *gui, 1, slow);
        QTRY_COMPARE(peakShown(*gui, 0), QStringLiteral("1"));
        QTRY_COMPARE(lines(gui->dataTable), 1);
        QTRY_VERIFY(settledAsleep(*gui));
        settlePaints();
        // The next sample's texts are due as it comes.
        QTRY_VERIFY(!gui->textTimer->isActive());

        one.repaints = 0;
        appendSample(*store, *gui, 2, slow);
        QTRY_COMPARE(peakShown(*gui, 0), QStringLiteral("2"));
        QTRY_COMPARE(gui->dataPlot->curves[0]->dataSize(), size_t(2));
        QTRY_COMPARE(lines(gui->dataTable), 2);
        QTRY_VERIFY(settledAsleep(*gui));
        settlePaints();
        QCOMPARE(one.repaints, 1);
        QCOMPARE(peakShown(*gui, 1), QStringLiteral("2"));
    }

    // A fast stream's texts that fall due between two samples are shown with
    // the next sample, in its repaint; with no next sample, by themselves.
    void dueTextsComeWithTheNextSample()
    {
        makeGui(0.1f);
        OneWindow one(*gui);
        QVERIFY(QTest::qWaitForWindowExposed(&one.window));
        appendSample(*store, *gui, 1, false);
        QTRY_COMPARE(lines(gui->dataTable), 1);
        QTRY_VERIFY(settledAsleep(*gui));
        settlePaints();

        // Sample 2 comes while its texts are not yet due (a second, however
        // busy the machine). The refresh then waits for them past their time.
        const int dueMs = 1000;
        gui->textTimer->start(dueMs);
        appendSample(*store, *gui, 2, false);
        QTRY_COMPARE(gui->dataPlot->curves[0]->dataSize(), size_t(2));
        QTRY_VERIFY(gui->refreshTimer->remainingTime()
                    > gui->textTimer->remainingTime() + MeterGui::textsLateMs / 2);
        QCOMPARE(lines(gui->dataTable), 1);
        settlePaints();

        // They fall due, and sample 3 comes: one repaint shows its point and
        // its texts; sample 2's are never shown.
        one.repaints = 0;
        gui->textTimer->stop();
        appendSample(*store, *gui, 3, false);
        QTRY_COMPARE(gui->dataPlot->curves[0]->dataSize(), size_t(3));
        QTRY_VERIFY(settledAsleep(*gui));
        settlePaints();
        QCOMPARE(one.repaints, 1);
        const QStringList shown = tableLines(gui->dataTable);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(sampleOf(shown.last()), 3);

        // Sample 4 comes before its texts are due, and no sample after it.
        gui->textTimer->start(dueMs);
        appendSample(*store, *gui, 4, false);
        QTRY_COMPARE(gui->dataPlot->curves[0]->dataSize(), size_t(4));
        QTRY_COMPARE(lines(gui->dataTable), 3);
        QCOMPARE(sampleOf(tableLines(gui->dataTable).last()), 4);
        QTRY_VERIFY(settledAsleep(*gui));
    }

    // Peaks wait only for a running refresh; a clear drops those waiting.
    void peaksWithoutARunningRefresh()
    {
        makeGui(0.1f);
        gui->stop_streaming(true);
        gui->onPeakRCVD({ "t", "5", "6" });
        QCOMPARE(peakShown(*gui, 0), QStringLiteral("5"));

        gui->stop_streaming(false);
        gui->onPeakRCVD({ "t", "7", "8" });
        gui->stop_streaming(true);
        QCOMPARE(peakShown(*gui, 0), QStringLiteral("7"));

        gui->stop_streaming(false);
        gui->onPeakRCVD({ "t", "9", "10" });
        gui->clear_data();
        QSignalSpy ticks(gui->refreshTimer, &QTimer::timeout);
        QTRY_VERIFY(ticks.count() > 0);
        QCOMPARE(peakShown(*gui, 0), QStringLiteral("0"));
        QCOMPARE(peakShown(*gui, 1), QStringLiteral("0"));
    }

    // The refresh stopped from outside (as a meter's retirement stops it)
    // stays stopped, whatever changes after.
    void stoppedRefreshStaysStopped()
    {
        makeGui(0.1f);
        gui->show_data_plot();
        gui->refreshTimer->stop();
        gui->textTimer->stop();
        Producer producer(store.get(), gui.get(), 3, 0, false);
        producer.start();
        QVERIFY(producer.wait(5000));
        gui->dataPlot->set_abs_time(true);
        QTest::qWait(100);
        QVERIFY(!gui->refreshTimer->isActive());
        QCOMPARE(gui->dataPlot->curves[0]->dataSize(), size_t(0));
    }

    // Many rounds of a producer as fast as it can go against the refresh; the
    // sanitizer build checks every access.
    void producerAgainstRefresh()
    {
        for (int round = 0; round < 6; ++round) {
            makeGui(round % 2 ? 0.5f : 0.05f);
            gui->show_data_plot();
            Producer producer(store.get(), gui.get(), 4000, 0, round % 2 == 1);
            producer.start();
            while (!producer.isFinished())
                QTest::qWait(5);
            QCOMPARE(producer.produced.load(), 4000);
            QTRY_VERIFY(lines(gui->dataTable) > 0);
            cleanup();
        }
    }

    // The GUI keeps the shared items: a store deleted first leaves it refreshing.
    void storeDeletedFirst()
    {
        makeGui(0.1f);
        gui->show_data_plot();
        Producer producer(store.get(), gui.get(), 50, 2, false);
        producer.start();
        producer.wait();
        store.reset();
        QTest::qWait(400);
        QVERIFY(gui->refreshTimer->isActive() || gui->textTimer->isActive());
        gui->clear_data();
        QCOMPARE(lines(gui->dataTable), 0);
    }

    void peaksToTheDisplays_data()
    {
        QTest::addColumn<QStringList>("peaks");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("time and one per display") << QStringList { "0:00:01.000", "12.5", "3.75" }
                                                  << QStringList { "12.5", "3.75" };
        QTest::newRow("no longer than the displays") << QStringList { "12.5", "3.75" } << QStringList { "", "" };
        QTest::newRow("more than the displays") << QStringList { "t", "1", "2", "3" } << QStringList { "1", "2" };
    }

    void peaksToTheDisplays()
    {
        QFETCH(QStringList, peaks);
        QFETCH(QStringList, shown);
        makeGui(1.0f);
        QCOMPARE(gui->treeView->display_list.size(), 2);
        QStringList before;
        for (NumDisplay* display : gui->treeView->display_list)
            before.append(display->findChild<QTextEdit*>("peakDataText")->toPlainText());
        QSignalSpy ticks(gui->refreshTimer, &QTimer::timeout);
        gui->onPeakRCVD(peaks);
        QTRY_VERIFY(ticks.count() > 0);
        for (int i = 0; i < 2; ++i) {
            const QString text = gui->treeView->display_list.at(i)->findChild<QTextEdit*>("peakDataText")->toPlainText();
            if (shown.at(i).isEmpty())
                QCOMPARE(text, before.at(i));
            else
                QVERIFY2(text.contains(shown.at(i)), qPrintable(text));
        }
    }

    // Two empty lists leave the tables as they are.
    void emptyListsLeaveTheTables()
    {
        makeGui(1.0f);
        gui->on_string_data_received({ "0:00:01.000", "1", "2" }, {});
        QCOMPARE(lines(gui->dataTable), 1);
        QCOMPARE(lines(gui->peakTable), 0);
        gui->on_string_data_received({}, {});
        QCOMPARE(lines(gui->dataTable), 1);
        QCOMPARE(lines(gui->peakTable), 0);
    }

    void beforeInitNothingHappens()
    {
        MeterGui early;
        early.clear_data();
        early.clear_data_sets();
        early.show_data_plot();
        early.show_data_table();
        early.show_data_set_manager();
        early.show_meter_tree_view();
        early.stop_streaming(true);
        early.onPeakRCVD({ "t", "1" });
        early.on_sett_rcvd(testProperties(), testSettings(1.0f));
        early.refreshdisp();
        QVERIFY(!early.dataTable);
    }

    void showSlots()
    {
        makeGui(1.0f);
        gui->show_data_table();
        QVERIFY(gui->dataTable->isVisible());
        QVERIFY(gui->peakTable->isVisible());
        gui->show_data_plot();
        QVERIFY(gui->plotDock->isVisible());
        QVERIFY(gui->dataPlot->isVisible());
        gui->show_data_set_manager();
        QVERIFY(gui->dataManager->isVisible());
        gui->show_meter_tree_view();
        QVERIFY(gui->treeView->isVisible());
    }

    void stopStreamingTimers()
    {
        makeGui(0.1f);
        gui->newDataReady = true;
        gui->stop_streaming(true);
        QVERIFY(!gui->refreshTimer->isActive());
        QVERIFY(!gui->textTimer->isActive());
        QVERIFY(!gui->newDataReady);
        gui->stop_streaming(false);
        QVERIFY(gui->refreshTimer->isActive());
        QVERIFY(gui->textTimer->isActive());
    }

    void destructorDeletesThePanels()
    {
        makeGui(1.0f);
        QPointer<DataTable> table = gui->dataTable;
        QPointer<DataPlotWidget> dock = gui->plotDock;
        QPointer<PlotControls> controls = gui->plotControls;
        QPointer<MeterTreeView> tree = gui->treeView;
        QPointer<DataManagerWidget> manager = gui->dataManager;
        QPointer<QFileDialog> dialog = gui->saveDialog;
        gui.reset();
        QVERIFY(table.isNull() && dock.isNull() && controls.isNull() && tree.isNull() && manager.isNull());
        QVERIFY(!dialog.isNull());
        delete dialog.data();
    }
};

TARNWICK_TEST_MAIN(MeterGuiTest)
#include "tst_metergui.moc"
