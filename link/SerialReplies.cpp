#include "link/SerialInterface.h"

#include "link/LinkTrace.h"

// The reply side of the link: every byte from the meter enters here, is cut
// into the units of the current state and handed to that state's handler.

namespace {
bool startsWithAck(const QByteArray& chunk)
{
    return !chunk.isEmpty() && chunk.at(0) == SerialInterface::ackByte;
}
} // namespace

void SerialInterface::readData()
{
    // The link is reading the line itself, to drop or inspect what comes.
    if (holdingReads)
        return;
    // Bytes that come in while a handler waits (for its ACK, or a request it
    // makes) raise no readyRead of their own while this slot runs; read them
    // here, or an ACK-paced reply would stall until the time-out.
    do {
        const QByteArray chunk = port->readAll();
        emit restartTimeout();
        reassemble(chunk);
    } while (port->isOpen() && port->bytesAvailable() > 0);
}

void SerialInterface::reassemble(const QByteArray& chunk)
{
    switch (readState) {
    case READ_SET_ACK:
        acknowledgeSet(chunk);
        break;
    case READ_DETECT:
        readDetectChunk(chunk);
        break;
    case READ_PROPERTIES:
    case READ_ADC_SETTINGS:
        reassembleTextPackets(chunk);
        break;
    case READ_SETTINGS:
        LINK_TRACE(lcSerial) << "SERIAL:Get Settings:" << chunk.toHex();
        splitUnits(chunk);
        break;
    case READ_STREAM:
        reassembleStream(chunk);
        break;
    case READ_DATASET:
        reassembleDataSet(chunk);
        break;
    case READ_DIRECTORY:
    case READ_SD_DIRECTORY:
        parseReply(chunk);
        break;
    case READ_SD_FILE:
        LINK_TRACE(lcSerial) << "SERIAL:Read Data:" << chunk;
        parseReply(chunk);
        break;
    case READ_DELETE_SET:
    case READ_DELETE_FILE:
    case READ_ERASE:
    case READ_ERASE_SD:
        if (startsWithAck(chunk))
            emit deleteComplete();
        break;
    case READ_SET_TIME:
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: setMeterTime() response:" << chunk.toHex();
        emit setTimeComplete(startsWithAck(chunk));
        break;
    case READ_SET_DATE:
        emit setDateComplete(startsWithAck(chunk));
        break;
    case READ_IDLE:
        // Dropped either way; a stream's frames are dropped whole, so that the
        // rest of one is not read as the start of the next reply.
        if (framesMayFollow)
            dropLateFrames(chunk);
        else
            parseReply(chunk);
        break;
    default:
        parseReply(chunk);
        break;
    }
}

// A unit is handed on only when it is whole, however the port cut it; the
// bytes of the next unit wait in byteBuffer.
void SerialInterface::splitUnits(const QByteArray& chunk)
{
    chunkPending = false;
    if (frameSize <= 0) {
        byteBuffer.clear();
        return;
    }
    byteBuffer.append(chunk);
    while (frameSize > 0 && byteBuffer.size() >= frameSize) {
        const QByteArray unit = byteBuffer.left(frameSize);
        byteBuffer.remove(0, frameSize);
        parseReply(unit);
    }
    chunkPending = !byteBuffer.isEmpty();
}

void SerialInterface::reassembleTextPackets(const QByteArray& chunk)
{
    if (!chunkPending) {
        if (chunk.size() == frameSize && readState == READ_PROPERTIES)
            LINK_TRACE(lcSerial) << "GET_PROP read 460";
        else if (chunk.size() > frameSize)
            LINK_TRACE(lcSerial) << "Midtoken chunk byteBuffer size=" << chunk.size();
    }
    splitUnits(chunk);
}

void SerialInterface::reassembleDataSet(const QByteArray& chunk)
{
    // Records are whole value groups of six bytes; any other size reads nothing.
    if (frameSize <= 0 || frameSize % 6 != 0)
        return;
    if (!chunkPending && chunk.size() == frameSize)
        LINK_TRACE(lcSerial) << "chunk length3=" << chunk.size();
    splitUnits(chunk);
}

// Any byte acknowledges a set command; the settings are read again to see
// what the meter made of it, unless it has no settings to read.
void SerialInterface::acknowledgeSet(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return;
    LINK_TRACE(lcSerial) << "STATUS/SERIAL/SET_SETTINGS: Response = " << QChar::fromLatin1(chunk.at(0));
    if (!settingsReply) {
        emit setAcknowledged();
        return;
    }
    getSettings();
}

void SerialInterface::parseReply(const QByteArray& unit)
{
    switch (readState) {
    case READ_DETECT:
        parseDetectAnswer(unit);
        break;
    case READ_ADC_SETTINGS:
        parseAdcSettingsPacket(unit);
        break;
    case READ_PROPERTIES:
        parsePropertyPacket(unit);
        break;
    case READ_SETTINGS:
        parseSettingsPacket(unit);
        break;
    case READ_DIRECTORY:
        parseDirectoryChunk(unit);
        break;
    case READ_SD_DIRECTORY:
        parseSDDirectoryChunk(unit);
        break;
    case READ_DATASET:
        parseDataSetChunk(unit);
        break;
    case READ_SD_FILE:
        processSDDataSetChunk(unit);
        break;
    case READ_STREAM:
        parseStreamSample(unit);
        break;
    case READ_IDLE:
        byteBuffer.clear();
        chunkPending = false;
        break;
    default:
        // States above 16 read like idle; the acknowledgement states are
        // answered in the reassembly.
        if (readState < READ_SET_ACK || readState > READ_SET_DATE) {
            byteBuffer.clear();
            chunkPending = false;
        }
        break;
    }
}
