#include "control/Meter.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "protocol/CommProtocol.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/SignalRecorder.h"
#include "support/TestMain.h"
#include "ui/ControlWidget.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/DataPlotWidget.h"
#include "ui/DataTable.h"
#include "ui/MeterGui.h"
#include "ui/MeterTreeView.h"

#include <QComboBox>
#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QToolButton>

#include <memory>

namespace {
const QString deadPort = QStringLiteral("/dev/tarnwick-no-such-port");
constexpr int startUpLimitMs = 60000;

const QString gaussRange0 = QStringLiteral(
    "0:LABEL=-200.00 to 200.00 G:TABLE_HEADERS=Time,Bx (gauss),By (gauss),Bz (gauss):OVERANGE=199.99:DECIMAL=3,2,2,2");
const QString gaussRange1 = QStringLiteral(
    "1:LABEL=-2000.0 to 2000.0 G:TABLE_HEADERS=Time,Bx (gauss),By (gauss),Bz (gauss):OVERANGE=1999.9:DECIMAL=3,1,1,1");

// Exposes how many connections a signal has.
class ProbeMeter : public Meter
{
public:
    using Meter::Meter;
    int dataReadyReceivers() const { return receivers(SIGNAL(data_rdy())); }
};

// What the meter manager connects between a Meter and its MeterGui, besides
// the panel rows the Meter makes itself once the panels exist.
void connectAsTheManagerDoes(Meter* meter, MeterGui* gui)
{
    meter->gui = gui;
    QObject::connect(gui, &MeterGui::gui_init_complete, meter, &Meter::onGuiInitComplete);
    QObject::connect(meter, &Meter::clear_data, gui, &MeterGui::clear_data);
    QObject::connect(meter, &Meter::clear_data_sets, gui, &MeterGui::clear_data_sets);
    QObject::connect(meter, &Meter::gui_init, gui, &MeterGui::on_sett_rcvd);
}

QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list.append(box->itemText(i));
    return list;
}
} // namespace

// A Meter with its panels: the wiring it makes, the calls into the panels,
// and a whole start-up with the Meter in a worker thread and the panels in
// the GUI thread, as the application runs them.
class MeterPanelsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false"));
        qRegisterMetaType<QDockWidget*>();
    }

    void init()
    {
        resetSerialLinkState();
        Meter::resetSharedState();
    }

    // Same thread (every connection direct): the rows reach the panels.
    void wiringReachesThePanels()
    {
        auto meter = std::make_unique<ProbeMeter>(COMM_SERIAL, deadPort);
        MeterGui* gui = new MeterGui;
        connectAsTheManagerDoes(meter.get(), gui);
        QPointer<MeterGui> guiAlive = gui;
        gui->init(meter->dataBuffer->sharedViewData());
        QCOMPARE(meter->currentOperation(), OP_GET_PROPERTIES);

        ControlWidget* control = gui->treeView->controlWidget;
        QVERIFY(control);
        auto* play = control->findChild<QToolButton*>("meterPlay");
        QVERIFY(play);

        emit meter->meter_ready(false, QStringLiteral("Reconnect meter USB connection"));
        QVERIFY(!play->isCheckable());
        QCOMPARE(play->toolTip(), QStringLiteral("Reconnect meter USB connection"));
        emit meter->meter_ready(true, QStringLiteral("Ready"));
        QVERIFY(play->isCheckable());

        // The range list is a call into the control panel.
        Properties p;
        p.commProto = COMM_SERIAL;
        p.meterName = QStringLiteral("KTR");
        p.varAdcSett = true;
        p.dcWithPh = true;
        p.adcSetting.setTableHeaders("Time,Bx (gauss),By (gauss),Bz (gauss)");
        QSignalSpy peakHold(meter.get(), &Meter::addPeakHold);
        meter->onPropRcvd(p);
        QCOMPARE(peakHold.count(), 1);
        QCOMPARE(peakHold.first().at(0).value<QDockWidget*>(), static_cast<QDockWidget*>(gui->plotDock));
        QCOMPARE(peakHold.first().at(1).value<QDockWidget*>(), static_cast<QDockWidget*>(gui->dataTable));
        QCOMPARE(peakHold.first().at(2).value<QDockWidget*>(), static_cast<QDockWidget*>(gui->peakTable));
        meter->onAdcSettRecv({ gaussRange0, gaussRange1 });
        QCOMPARE(items(control->findChild<QComboBox*>("adcSettingsComboBox")),
                 QStringList({ QString::fromUtf8("±200.00 (gauss)"), QString::fromUtf8("±2000.0 (gauss)") }));

        // A settings reply sets up the panels from copies.
        Settings s;
        s.adcIndex = 1;
        s.currFreq = 5;
        QVERIFY(meter->onSettingsRcvd(s));
        QCOMPARE(gui->treeView->display_list.size(), 3);
        QCOMPARE(meter->dataReadyReceivers(), 1);
        // Announced again after a stop of everything: data_rdy stays connected once.
        meter->stopAll();
        QVERIFY(meter->onSettingsRcvd(s));
        QCOMPARE(meter->dataReadyReceivers(), 1);

        // The control panel's Stop reaches the Meter.
        QSignalSpy status(meter.get(), &Meter::setStatus);
        emit control->stop();
        QTRY_VERIFY(!status.isEmpty());
        QCOMPARE(status.last().first().toString(), QStringLiteral("Ready"));

        // The Meter's end schedules the panels' end in their thread.
        meter.reset();
        QVERIFY(guiAlive);
        QTRY_VERIFY(guiAlive.isNull());
    }

    // The whole start-up of the gaussmeter with the Meter in a worker thread:
    // the panels end up with the ranges, three displays and enabled controls.
    void startUpWithPanelsAcrossThreads()
    {
        EmulatedMeter em;
        QVERIFY(em.isOpen());
        MeterModels::threeAxisGaussmeter().installInto(em);

        QThread worker;
        worker.start();
        QObject inWorker;
        inWorker.moveToThread(&worker);
        Meter* meter = nullptr;
        MeterGui* gui = nullptr;
        QMetaObject::invokeMethod(
            &inWorker,
            [&] {
                meter = new Meter(COMM_SERIAL, em.portPath());
                gui = new MeterGui;
                connectAsTheManagerDoes(meter, gui);
                gui->moveToThread(qApp->thread());
            },
            Qt::BlockingQueuedConnection);
        QCOMPARE(meter->thread(), &worker);
        QCOMPARE(meter->timer->thread(), &worker);
        QCOMPARE(meter->serialInterface->port->thread(), &worker);

        // Emitted in the worker, read here.
        SignalRecorder status(meter, &Meter::setStatus);
        SignalRecorder created(meter, &Meter::newMeterCreated);
        QPointer<MeterGui> guiAlive = gui;
        QMetaObject::invokeMethod(gui, "init", Qt::QueuedConnection,
                                  Q_ARG(QSharedPointer<SharedViewData>, meter->dataBuffer->sharedViewData()));
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty() && status.last().first().toString() == QStringLiteral("Ready"),
                                 startUpLimitMs);
        QCOMPARE(created.count(), 1);

        ControlWidget* control = gui->treeView->controlWidget;
        QTRY_COMPARE(gui->treeView->display_list.size(), 3);
        QTRY_COMPARE(control->findChild<QComboBox*>("adcSettingsComboBox")->count(), 3);
        QTRY_VERIFY(control->findChild<QToolButton*>("meterPlay")->isCheckable());
        QVERIFY(gui->dataPlot->magnifier);
        QCOMPARE(gui->dataTable->textLens.size(), 4);

        QMetaObject::invokeMethod(
            &inWorker, [&] { delete meter; }, Qt::BlockingQueuedConnection);
        QTRY_VERIFY(guiAlive.isNull());
        worker.quit();
        worker.wait();
    }
};

TARNWICK_TEST_MAIN(MeterPanelsTest)
#include "tst_meterpanels.moc"
