#include "link/SerialInterface.h"

#include "platform/ErrorLogger.h"
#include "link/LinkTiming.h"
#include "link/LinkTrace.h"
#include "link/PortInput.h"
#include "link/SerialLinkState.h"
#include "platform/Pacing.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTime>

namespace {
QByteArray sixTimes(char byte)
{
    return QByteArray(6, byte);
}

constexpr qint32 baudRate = 115200;
} // namespace

SerialInterface::SerialInterface(QObject* parent)
    : MeterInterface(parent)
    , CMD_SET(sixTimes(0x0E))
    , CMD_ERASE(sixTimes(0x13))
    , CMD_ERASE_SD(sixTimes(0x29))
    , CMD_DELETE_SET(sixTimes(0x0C))
    , CMD_DELETE_FILE(sixTimes(0x28))
    , CMD_GET_DATASET(sixTimes(0x0B))
    , CMD_GET_FILE(sixTimes(0x27))
    , CMD_GET_ADC(sixTimes(0x1C))
    , CMD_GET_PROP(sixTimes(0x01))
    , CMD_GET_SETT(sixTimes(0x02))
    , CMD_NEXT_SAMPLE(sixTimes(0x03))
    , CMD_ACK(sixTimes(ackByte))
    , CMD_SYNC(sixTimes(char(0xFF)))
    , CMD_STREAM(sixTimes(0x04))
    , CMD_GETDIR(sixTimes(0x05))
    , CMD_GET_SD_DIR(sixTimes(0x26))
    , CMD_STOP(sixTimes(0x14))
    , CMD_SET_CLOCK(sixTimes(0x0D))
{
    for (int i = 0; i < SerialLinkState::valueGroups; ++i)
        zeroOffsets.append(0.0f);
}

SerialInterface::~SerialInterface()
{
    if (port) {
        port->close();
        delete port;
    }
}

void SerialInterface::setUpPort()
{
    if (!port)
        port = new QSerialPort();
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setFlowControl(QSerialPort::NoFlowControl);
    connect(port, &QSerialPort::readyRead, this, &SerialInterface::readData, Qt::UniqueConnection);
    connect(port, &QSerialPort::bytesWritten, this, &SerialInterface::onBytesWritten, Qt::UniqueConnection);
}

void SerialInterface::init(QString portName, MeterDataBuffer* buffer)
{
    if (buffer) {
        dataBuffer = buffer;
        resetDecPosList();
    }
    setUpPort();
    port->setPortName(portName);
    ErrorLogger::log(QStringLiteral("Serial Inferface being set up."));
}

void SerialInterface::detect_init()
{
    setUpPort();
}

void SerialInterface::setNumChan(int n)
{
    serialNumChan = n;
}

void SerialInterface::setPortName(QString name)
{
    port->setPortName(name);
}

void SerialInterface::closePort()
{
    if (port)
        port->close();
}

void SerialInterface::resetDecPosList()
{
    serialLinkState().decPosList = QList<quint32>();
    for (int i = 0; i < SerialLinkState::valueGroups; ++i)
        serialLinkState().decPosList.append(0);
}

QByteArray SerialInterface::getDirectoryBuffer() const
{
    if (readState == READ_DIRECTORY || readState == READ_SD_DIRECTORY)
        return byteBuffer;
    return QByteArray();
}

void SerialInterface::onBytesWritten(qint64 bytes)
{
    Q_UNUSED(bytes);
}

void SerialInterface::sendData(QByteArray data, int len)
{
    if (len <= 0 || data.isEmpty())
        return;
    lastCommand = data;
    port->write(data.constData(), qMin(len, data.size()));
    const bool written = waitWritten(LinkTiming::sendWait);
    if (written) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: sendData sent at least one byte before timeout " << data.toHex();
    } else {
        ++counters.timeouts;
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: sendData timed out without bytesWritten " << data.toHex();
    }
}

void SerialInterface::send(const QByteArray& command)
{
    sendData(command, command.size());
}

// The port's own wait blocks for its whole time-out when nothing is left to
// write, so it is asked only while bytes are still on their way.
bool SerialInterface::waitWritten(int milliseconds)
{
    if (!port->isOpen())
        return false;
    QElapsedTimer clock;
    clock.start();
    while (port->bytesToWrite() > 0) {
        const qint64 left = milliseconds - clock.elapsed();
        if (left <= 0 || !port->waitForBytesWritten(int(left)))
            return false;
    }
    return true;
}

// A frame that was on its way when the stop went out must not be read as the
// start of the next request's reply.
void SerialInterface::settleAfterStop()
{
    QElapsedTimer clock;
    clock.start();
    waitWritten(LinkTiming::commandWait);
    letLineFallQuiet(int(LinkTiming::commandWait - clock.elapsed()));
}

void SerialInterface::letLineFallQuiet(int limitMs)
{
    if (!port->isOpen() || limitMs <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    const bool wasHolding = holdingReads;
    holdingReads = true;
    qint64 dropped = 0;
    for (QByteArray bytes = port->readAll();; bytes = port->readAll()) {
        dropped += bytes.size();
        // The rest of a frame may come long after the quiet time (an adapter's
        // latency timer, a busy meter): it must not start the next reply.
        const bool frameUnderWay = dropLateFrames(bytes);
        const qint64 left = limitMs - clock.elapsed();
        const qint64 wait = frameUnderWay ? left : qMin<qint64>(left, LinkTiming::lineQuiet);
        if (left <= 0 || !waitForInput(int(wait)))
            break;
    }
    holdingReads = wasHolding;
    if (dropped > 0)
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: Bytes dropped after stop: " << dropped;
}

// The port's read wait reports every time-out as a port error; the line is
// watched here instead, and the port reads only bytes that are there.
bool SerialInterface::waitForInput(int ms)
{
    if (!port->isOpen())
        return false;
    if (!PortInput::waitReadable(*port, ms))
        return false;
    return port->waitForReadyRead(0);
}

QByteArray SerialInterface::takeArrivedBytes()
{
    QByteArray bytes = byteBuffer;
    byteBuffer.clear();
    chunkPending = false;
    if (!port->isOpen())
        return bytes;
    const bool wasHolding = holdingReads;
    holdingReads = true;
    bytes += port->readAll();
    while (waitForInput(0))
        bytes += port->readAll();
    holdingReads = wasHolding;
    return bytes;
}

bool SerialInterface::openOrGiveUp()
{
    if (port->isOpen() || port->open(QIODevice::ReadWrite))
        return true;
    readState = READ_IDLE;
    fieldType = -1;
    stopStreaming();
    return false;
}

// A read notification that finds the capped buffer full switches reading off
// until the buffer is read, and a clear alone does not switch it on again:
// the next reply would then wait in the driver until some wait reads the line
// itself, typically the stop of the time-out it runs into.
void SerialInterface::dropPortBytes(QSerialPort::Directions directions)
{
    port->clear(directions);
    port->setReadBufferSize(port->readBufferSize());
}

void SerialInterface::clearTextReply()
{
    framesMayFollow = false;
    byteBuffer.clear();
    chunkPending = false;
    serialLinkState().replyText.clear();
}

QByteArray SerialInterface::buildCommand(const QByteArray& tmpl, quint8 b1, quint8 b2, quint8 b3, quint8 b4,
                                         quint8 b5) const
{
    QByteArray command = tmpl;
    command[1] = char(b1);
    command[2] = char(b2);
    command[3] = char(b3);
    command[4] = char(b4);
    command[5] = char(b5);
    return command;
}

// Opens the port only when it is closed, like every other request, so that a
// properties retry on an open connection still reaches the meter.
void SerialInterface::getProperties()
{
    if (!openOrGiveUp())
        return;
    send(CMD_SYNC);
    readState = READ_PROPERTIES;
    clearTextReply();
    frameSize = textPacketSize;
    port->setReadBufferSize(textPacketSize);
    Pacing::sleepMs(LinkTiming::shortPause);
    send(CMD_GET_PROP);
}

void SerialInterface::getSettings()
{
    if (!openOrGiveUp())
        return;
    send(CMD_SYNC);
    readState = READ_SETTINGS;
    clearTextReply();
    frameSize = textPacketSize;
    port->setReadBufferSize(textPacketSize);
    Pacing::sleepMs(LinkTiming::settingsPause);
    send(CMD_GET_SETT);
    waitWritten(LinkTiming::commandWait);
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: Sent GET_SETT command";
}

void SerialInterface::getAdcSettings()
{
    if (!openOrGiveUp())
        return;
    send(CMD_SYNC);
    readState = READ_ADC_SETTINGS;
    clearTextReply();
    frameSize = textPacketSize;
    port->setReadBufferSize(textPacketSize);
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: Requesting ADC Settings";
    Pacing::sleepMs(LinkTiming::adcSettingsPause);
    send(CMD_GET_ADC);
}

void SerialInterface::setStreamPeriod(int code)
{
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: Setting stream period";
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    Pacing::sleepMs(LinkTiming::setPeriodPause);
    readState = READ_SET_ACK;
    const quint16 period = quint16(code);
    send(buildCommand(CMD_SET, 0x0F, 0x00, 0x00, quint8(period >> 8), quint8(period & 0xFF)));
}

void SerialInterface::setAdcSetting(int index)
{
    readState = READ_IDLE;
    fieldType = -1;
    stopStreaming();
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: Sending ADC setting = " << quint16(index);
    Pacing::sleepMs(LinkTiming::shortPause);
    readState = READ_SET_ACK;
    send(buildCommand(CMD_SET, 0x12, 0x00, 0x00, 0x00, quint8(index & 0xFF)));
}

void SerialInterface::setMeterTime()
{
    if (!openOrGiveUp())
        return;
    readState = READ_IDLE;
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    clearTextReply();
    const QTime now = QTime::currentTime();
    const QByteArray command = buildCommand(CMD_SET_CLOCK, 0x02, 0x00, quint8(now.hour()), quint8(now.minute()),
                                            quint8(now.second()));
    Pacing::sleepMs(LinkTiming::settingsPause);
    // What came during the pause (a late stream frame begins with 0x08) is
    // no acknowledgement: only what follows the command answers it.
    expectReply(READ_SET_TIME);
    send(command);
}

void SerialInterface::setMeterDate()
{
    if (!openOrGiveUp())
        return;
    readState = READ_IDLE;
    send(CMD_SYNC);
    clearTextReply();
    const QDate today = QDate::currentDate();
    const quint16 year = quint16(today.year());
    const QByteArray command = buildCommand(CMD_SET_CLOCK, 0x01, quint8(year >> 8), quint8(year & 0xFF),
                                            quint8(today.month()), quint8(today.day()));
    Pacing::sleepMs(LinkTiming::settingsPause);
    // As for the time: only what follows the command answers it.
    expectReply(READ_SET_DATE);
    send(command);
}

void SerialInterface::startStreaming(QString portName, float period)
{
    if (!port->isOpen()) {
        LINK_TRACE(lcSerial) << "ERROR/STREAM: Unable to Open Port";
        if (!openOrGiveUp())
            return;
    }
    lastSampleIndex = 0;
    streamPeriod = period;
    if (serialNumChan == 0) {
        LINK_TRACE(lcSerial) << "ERROR/STREAM: Properties not saved properly2";
        return;
    }
    fieldType = -1;
    // The open port keeps its device; the name is only recorded.
    port->setPortName(portName);
    Pacing::sleepMs(LinkTiming::shortPause);
    port->flush();
    framer.reset();
    frameSize = streamFrameSize();
    // One readyRead then tends to carry one frame.
    port->setReadBufferSize(frameSize);
    readState = READ_STREAM;
    serialLinkState().awaitStreamAck = true;
    chunkPending = false;
    framesMayFollow = true;
    send(CMD_STREAM);
}

void SerialInterface::requestNextSample()
{
    askForNextSample(nullptr);
}

void SerialInterface::askForNextSample(QByteArray* arrivedMeanwhile)
{
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: onReadySample()";
    Pacing::sleepMs(LinkTiming::nextSampleDelay);
    // Nothing the meter sends before it is asked belongs to the answer.
    if (arrivedMeanwhile)
        *arrivedMeanwhile = takeArrivedBytes();
    send(CMD_NEXT_SAMPLE);
}

void SerialInterface::stopStreaming()
{
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    send(CMD_STOP);
    settleAfterStop();
    framer.reset();
    chunkPending = false;
    serialLinkState().sdFileBuffer.clear();
    lastSampleIndex = 0;
}

void SerialInterface::stop()
{
    readState = READ_IDLE;
    fieldType = -1;
    stopStreaming();
}

void SerialInterface::terminateDownload()
{
    send(CMD_STOP);
    waitWritten(LinkTiming::commandWait);
    send(CMD_SYNC);
    settleAfterStop();
    readState = READ_IDLE;
}
