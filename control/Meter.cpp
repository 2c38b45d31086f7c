/*
 * Builds a meter controller and tears it down: static state shared by every Meter, metatypes for
 * queued signals, and the time-out, sample store and serial link it owns. The constructor creates
 * those parts, then parents them to the Meter so that moving it to another thread moves them too;
 * the destructor deletes them itself, the link before the store. onGuiInitComplete runs once the
 * panels exist: it wires the panels and the link, then starts the first operation. connectLink
 * attaches the link's signals directly.
 */
#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTiming.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "protocol/CommProtocol.h"

#include <QTextStream>
#include <QThread>
#include <QTimer>

// Start values; resetSharedState sets exactly these again.
bool Meter::setT0Pending = true;
int Meter::lastPeriodIndex = -1;
QList<double> Meter::streamPeaks;
int Meter::propertyRetries = 0;
qint64 Meter::lastZoomSpan = 0;
QList<qint32> Meter::selectedDataSets;
int Meter::downloadRetries = 0;

void Meter::resetSharedState()
{
    setT0Pending = true;
    lastPeriodIndex = -1;
    streamPeaks.clear();
    propertyRetries = 0;
    lastZoomSpan = 0;
    selectedDataSets.clear();
    downloadRetries = 0;
}

namespace {
// The records and lists that cross to the GUI thread in queued signals.
void registerMeterTypes()
{
    // Registered under these names so that queued connections can carry the types across threads.
    qRegisterMetaType<Properties>("Properties");
    qRegisterMetaType<Settings>("Settings");
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QList<qint32>>("QList<qint32>");
    qRegisterMetaType<QList<quint32>>("QList<quint32>");
    qRegisterMetaType<QList<double>>("QList<double>");
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");
    qRegisterMetaType<MeterOperation>("MeterOperation");
    LegacyProtocol::registerHeaderDataType();
}
} // namespace

Meter::Meter(int commProto, const QString& commInfo)
    : properties(new Properties)
    , settings(new Settings)
    , dataBuffer(nullptr)
    , timer(nullptr)
{
    // Runs before any connection below, so queued emissions find the types registered.
    registerMeterTypes();
    properties->commProto = commProto;
    properties->commInfo = commInfo;

    timer = new eventTimer;
    // The timer's expiry drives onTimeout; emitting stopTimeout stops the timer.
    connect(timer->timer, &QTimer::timeout, this, &Meter::onTimeout);
    connect(this, &Meter::stopTimeout, timer, &eventTimer::stop);

    dataBuffer = new MeterDataBuffer;
    // Queued: the failure is found inside the link's append, which the
    // change of operation must not run into.
    connect(dataBuffer, &MeterDataBuffer::recordWriteFailed, this, &Meter::onRecordWriteFailed, Qt::QueuedConnection);

    // Only serial meters get a link; for other meters serialInterface stays null and connectLink
    // does nothing.
    if (commProto == COMM_SERIAL) {
        serialInterface = new SerialInterface;
        serialInterface->init(commInfo, dataBuffer);
    }

    // Children, so that moving the Meter to its thread moves them along (the
    // link's port is not the link's child; the manager moves it). The
    // destructor still deletes them itself, in its own order.
    timer->setParent(this);
    dataBuffer->setParent(this);
    if (serialInterface)
        serialInterface->setParent(this);
}

Meter::~Meter()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Deleting meter, thread = " << QThread::currentThread();
    // Stops all activity before any part is deleted.
    stopAll();
    // The link writes into the store, so it goes first.
    delete serialInterface;
    serialInterface = nullptr;
    // Deleting a child removes it from the Meter's children, so ~QObject does not delete it a
    // second time.
    delete timer;
    timer = nullptr;
    delete dataBuffer;
    dataBuffer = nullptr;
    // Runs before settings and properties are deleted.
    releaseGui();
    delete saveStream;
    delete pixmap;
    delete settings;
    delete properties;
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Deletion complete";
}

void Meter::onGuiInitComplete()
{
    CONTROL_TRACE(lcMeter) << "Worker Thread = " << QThread::currentThread();
    // Any earlier image is dropped and replaced by an empty one.
    delete pixmap;
    pixmap = new QImage;
    LegacyProtocol::registerHeaderDataType();
    connectPanels();
    connectLink();
    // Set only after the panels and link are wired, so the worker does not act on panels before
    // their wiring exists.
    panelsReady = true;
    if (serialInterface)
        serialInterface->description = QStringLiteral("connected meter");
    // The first exchange with the meter is the properties request.
    setOperation(OP_GET_PROPERTIES);
}

void Meter::connectLink()
{
    if (!serialInterface)
        return;
    SerialInterface* link = serialInterface;
    // Direct: each handler runs in the thread that emits the signal. Unique: calling connectLink
    // again does not connect a handler twice.
    const auto direct = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    // The Meter asks the link for the next sample through this signal.
    connect(this, &Meter::readySample, link, &SerialInterface::requestNextSample, direct);
    connect(link, &SerialInterface::connectionLost, this, &Meter::onConnectionLost, direct);
    connect(link, &SerialInterface::directoryComplete, this, &Meter::onDirectoryRcvd, direct);
    connect(link, &SerialInterface::fileDownloadComplete, this, &Meter::onDownloadComplete, direct);
    connect(link, &SerialInterface::overRangeChanged, this, &Meter::setOverRange, direct);
    connect(link, &SerialInterface::newPeakReceived, this, &Meter::onNewPeakReceived, direct);
    connect(link, &SerialInterface::settingsReceived, this, &Meter::onSettingsReply, direct);
    connect(link, &SerialInterface::serialPropRcvd, this, &Meter::onPropRcvd, direct);
    connect(link, &SerialInterface::adcSettRecv, this, &Meter::onAdcSettRecv, direct);
    connect(link, &SerialInterface::suspendComplete, this, &Meter::onSuspendComplete, direct);
    connect(link, &SerialInterface::deleteComplete, this, &Meter::onDeleteComplete, direct);
    connect(link, &SerialInterface::readyDataSample, this, &Meter::onDataRcvd, direct);
    // A download error is handled the same way as a time-out.
    connect(link, &SerialInterface::downloadError, this, &Meter::onTimeout, direct);
    connect(link, &SerialInterface::dirSizeRcvd, this, &Meter::onDirSizeRcvd, direct);
    connect(link, &SerialInterface::readyStop, this, &Meter::onReadyStop, direct);
    connect(link, &SerialInterface::setTimeComplete, this, &Meter::onSetTimeComplete, direct);
    connect(link, &SerialInterface::setDateComplete, this, &Meter::onSetDateComplete, direct);
    connect(link, &SerialInterface::restartTimeout, this, &Meter::onTimeoutRestart, direct);
    connect(link, &SerialInterface::setAcknowledged, this, &Meter::onSetAcknowledged, direct);
}

int Meter::streamTimeoutMs() const
{
    // The stream period in seconds times 1000, plus streamGrace, truncated by int(); a 0.5 s
    // period gives 500 ms plus the grace.
    return int(settings->streamPeriod * 1000.0f + float(MeterTiming::streamGrace));
}
