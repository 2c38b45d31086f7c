#include "link/SerialInterface.h"

#include "platform/ErrorLogger.h"
#include "protocol/LegacyProtocol.h"
#include "link/LinkTiming.h"
#include "link/LinkTrace.h"
#include "protocol/ReplyText.h"
#include "link/SerialLinkState.h"
#include "platform/Pacing.h"

#include <QElapsedTimer>

// The port scan: every adapter of the meters' makers is asked for the
// properties, and the first one whose answer names a meter is reported.

namespace {
// The adapters' manufacturer texts, compared exactly.
const QString ftdiMaker = QStringLiteral("FTDI");
const QString meterMaker = QStringLiteral("Quenmark Inc.");

const QByteArray meterNameMarker = QByteArrayLiteral(":METER_NAME");
const QString meterNameItem = QStringLiteral("METER_NAME=");

bool isMetersAdapter(const PortCandidate& candidate)
{
    return candidate.manufacturer == ftdiMaker || candidate.manufacturer == meterMaker;
}
} // namespace

void SerialInterface::detect()
{
    SerialLinkState& state = serialLinkState();
    state.detectRunning = true;
    byteBuffer.clear();
    chunkPending = false;

    portList = PortEnumerator::availablePorts();
    ErrorLogger::log(QStringLiteral("Searching for devices."));
    for (int i = portList.size() - 1; i >= 0; --i) {
        if (!isMetersAdapter(portList[i]))
            portList.removeAt(i);
    }
    ErrorLogger::log(QStringLiteral("Devices found:%1").arg(portList.size()));

    for (int i = portList.size() - 1; i >= 0 && state.detectRunning; --i)
        tryPort(portList[i].portName, i + 1);
}

void SerialInterface::tryPort(const QString& name, int number)
{
    Pacing::sleepMs(LinkTiming::shortPause);
    if (port->isOpen())
        port->close();
    setUpPort();
    port->setPortName(name);
    if (!port->open(QIODevice::ReadWrite)) {
        ErrorLogger::log(QStringLiteral("Device %1 FAILED to open.").arg(number));
        LINK_TRACE(lcDetect) << "STATUS/DETECT: Port failed to open!";
        return;
    }

    ErrorLogger::log(QStringLiteral("Device %1 opened.").arg(number));
    readState = READ_DETECT;
    port->setReadBufferSize(0);
    Pacing::sleepMs(LinkTiming::shortPause);
    send(CMD_STOP);
    waitWritten(LinkTiming::commandWait);
    Pacing::sleepMs(LinkTiming::shortPause);
    send(CMD_SYNC);
    waitWritten(LinkTiming::commandWait);
    byteBuffer.clear();
    chunkPending = false;
    port->flush();
    Pacing::sleepMs(LinkTiming::shortPause);
    send(CMD_GET_PROP);
    awaitDetectAnswer();
    Pacing::sleepMs(LinkTiming::shortPause);
}

// A write wait returns as soon as the bytes are on their way, before any
// answer; the answer is read here instead, for as long as it keeps coming
// (readData sends the ACKs), but never longer than the scan allows one port.
void SerialInterface::awaitDetectAnswer()
{
    const SerialLinkState& state = serialLinkState();
    QElapsedTimer elapsed;
    elapsed.start();
    while (state.detectRunning && port->isOpen()) {
        const qint64 left = LinkTiming::detectAnswerLimit - elapsed.elapsed();
        if (left <= 0 || !port->waitForReadyRead(int(qMin<qint64>(left, LinkTiming::commandWait))))
            break;
    }
}

void SerialInterface::readDetectChunk(const QByteArray& chunk)
{
    const QByteArray bytes = ReplyText::withoutPacketBytes(chunk);
    if (bytes == byteBuffer) {
        LINK_TRACE(lcDetect) << "ERROR/DETECT: Duplicate buffer detected";
        return;
    }
    byteBuffer.append(bytes);
    const int start = byteBuffer.indexOf(meterNameMarker);
    if (start < 0)
        return;
    // Whatever came before is the rest of an earlier reply.
    byteBuffer.remove(0, start);
    if (byteBuffer.count(':') < 2) {
        send(CMD_ACK);
        return;
    }
    byteBuffer.replace(QByteArray(1, ReplyText::nextPacket), QByteArray());
    const QByteArray answer = byteBuffer;
    parseReply(answer);
    byteBuffer.clear();
}

void SerialInterface::parseDetectAnswer(const QByteArray& text)
{
    const QStringList items = ReplyText::items(text, ':');
    for (const QString& item : items) {
        if (!item.contains(meterNameItem))
            continue;
        QString model = LegacyProtocol::meterModelCode(item.split(QLatin1Char('=')).value(1));
        ErrorLogger::log(QStringLiteral("Quenmark, Inc. meter is detected: ") + model);
        // The receiver splits the report at its comma; a meter's own text
        // must not move the port name.
        model.replace(QLatin1Char(','), QLatin1Char('_'));
        const QByteArray commInfo = model.toUtf8() + ',' + port->portName().toUtf8();
        port->close();
        emit serialMeterDetected(commSerial, commInfo);
        serialLinkState().detectRunning = false;
        return;
    }
    ErrorLogger::log(QStringLiteral("Quenmark, Inc. meter is NOT detected!"));
    LINK_TRACE(lcDetect) << "ERROR/DETECT: Meter name not found";
    serialLinkState().detectRunning = false;
}
