#include "link/SerialInterface.h"

#include "data/MeterDataBuffer.h"
#include "protocol/LegacyProtocol.h"
#include "link/SampleRecords.h"
#include "link/LinkTrace.h"
#include "link/SerialLinkState.h"

// Stream frames while the meter streams: a status group, one six-byte group
// per channel and a closing 0x08.

namespace {
constexpr quint8 rangeChangedBit = 0x02;
constexpr quint8 validFrameBit = 0x08;
constexpr quint8 fieldTypeMask = 0x30;
constexpr int fieldTypeShift = 4;
constexpr int peakHoldType = 2;
constexpr quint8 noSampleByte = 0xFF;
constexpr quint8 decimalsMask = 0x07;
constexpr int groupBytes = SerialInterface::valueGroupBytes;
constexpr int maxRecordColumns = 255;

int fieldTypeOf(quint8 status)
{
    return (status & fieldTypeMask) >> fieldTypeShift;
}
} // namespace

bool SerialInterface::checkAdcChange(quint8 status)
{
    if (!(status & rangeChangedBit))
        return false;
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: ADC setting change detected";
    dropPortBytes(QSerialPort::AllDirections);
    byteBuffer.clear();
    chunkPending = false;
    emit readyStop();
    return true;
}

void SerialInterface::parseStreamSample(const QByteArray& frame)
{
    const QDateTime sampleTime = QDateTime::currentDateTime();
    // No sample, and no next one asked for: the stream time-out takes over.
    if (!frame.isEmpty() && quint8(frame.at(0)) == noSampleByte) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL DATA: Data = 0xFFFFFFFFFFFF";
        return;
    }
    if (frame.isEmpty() || !(quint8(frame.at(0)) & validFrameBit)) {
        // One request per frame, and only after the flush: flushing would drop
        // a request still on its way, or the meter's answer to it.
        byteBuffer.clear();
        chunkPending = false;
        dropPortBytes(QSerialPort::AllDirections);
        requestNextSample();
        return;
    }
    // The meter measures the next sample while this one is decoded. What it
    // sent before it was asked is the rest of this reply.
    if (streamPeriod != 0.0f) {
        QByteArray arrivedAfter;
        askForNextSample(&arrivedAfter);
        if (!frameStandsAlone(frame, arrivedAfter))
            return;
    }

    QByteArray groups = frame;
    if (groups.endsWith(char(validFrameBit)))
        groups.chop(1);
    if (serialNumChan <= 0 || (groups.size() / groupBytes) / serialNumChan != 1) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: Incomplete Data Chunk";
        return;
    }
    // The frame after a re-zero request is read as it is; it becomes the offsets.
    if (rezeroRequested) {
        for (float& offset : zeroOffsets)
            offset = 0.0f;
    }
    const quint8 status = quint8(groups.at(0));
    if (checkAdcChange(status))
        return;
    if (fieldTypeOf(status) == peakHoldType)
        parsePeakFrame(groups, sampleTime);
    else
        parseDataFrame(groups);
}

// Peak-hold values: a row of the store and a report of its own; the field
// type in force stays.
void SerialInterface::parsePeakFrame(QByteArray frame, const QDateTime& sampleTime)
{
    QList<quint32>& decPos = serialLinkState().decPosList;
    const int groups = qMin(serialNumChan, qMin(decPos.size(), zeroOffsets.size()));
    bool decimalsChanged = false;
    bool allZero = true;
    QList<double> peaks;
    for (int k = 0; k < groups; ++k) {
        const QByteArray group = frame.left(groupBytes);
        const quint32 decimals = group.size() >= 2 ? quint8(group.at(1)) & decimalsMask : 0;
        if (decPos.at(k) != decimals) {
            decPos[k] = decimals;
            decimalsChanged = true;
        }
        // Group 0 carries the status, not a reading.
        if (k > 0) {
            const double peak = LegacyProtocol::decodeLegacyValue(group, 0);
            // The meter sends zeros once its peak hold was reset, whatever the offsets.
            allZero = allZero && peak == 0.0;
            peaks.append(peak - double(zeroOffsets.at(k)));
        }
        frame.remove(0, groupBytes);
    }
    if (decimalsChanged) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: Attempting to change range based on peak";
        emit overRangeChanged(decPos);
    }
    if (allZero)
        LINK_TRACE(lcSerial) << "STATUS/PEAKHOLD: Peak reset detected";
    if (dataBuffer)
        dataBuffer->appendDataPoints(sampleTime, peaks);
    emit newPeakReceived(peaks, allZero);
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: New Peak Received";
}

void SerialInterface::parseDataFrame(QByteArray frame)
{
    quint8 status = quint8(frame.at(0));
    // A stray acknowledgement ahead of the frame shifts it by one byte; the
    // frame's closing 0x08 then waits in front of the next one.
    if (status == validFrameBit && frame.size() == frameSize && frame.size() > 1
        && quint8(frame.at(1)) == validFrameBit) {
        frame.remove(0, 1);
        status = quint8(frame.at(0));
    }

    bool changed = false;
    const int type = fieldTypeOf(status);
    if (type != fieldType) {
        fieldType = type;
        changed = true;
    }
    const quint8 columns = quint8(qMin(serialNumChan, maxRecordColumns));
    const qint32 parsed =
        type == peakHoldType ? 0 : LegacyProtocol::parseLegacySamples(frame, dataBuffer, columns, zeroOffsets, false);
    if (parsed == 0) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: Numparsed = 0, buffersize = " << port->readBufferSize();
        return;
    }
    lastSampleIndex = int(dataBuffer->writeIndex);

    if (updateDecimalPositions(frame))
        changed = true;
    if (changed) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL/DATA: Changing overrange";
        emit overRangeChanged(serialLinkState().decPosList);
    }
    if (rezeroRequested) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: Rezeroing";
        rezeroRequested = false;
        takeZeroOffsets();
    }
    emit readyDataSample();
}

// Decimal positions are passed on as the meter sends them; the column format
// checks what it can show.
bool SerialInterface::updateDecimalPositions(const QByteArray& frame)
{
    QList<quint32>& decPos = serialLinkState().decPosList;
    const int groups = qMin(serialNumChan, decPos.size());
    bool changed = false;
    for (int k = 0; k < groups; ++k) {
        const int flagsAt = groupBytes * k + 1;
        quint32 decimals = 0;
        if (flagsAt < frame.size()) {
            decimals = quint8(frame.at(flagsAt)) & decimalsMask;
            if (decimals != decPos.at(k) && decimals > 3)
                qCDebug(lcSerial).noquote() << "decPos=" << decimals << "serialNumChan" << serialNumChan;
        }
        if (decimals != decPos.at(k)) {
            decPos[k] = decimals;
            changed = true;
        }
    }
    return changed;
}

// The newest row, read with zero offsets, is the zero of every later row.
void SerialInterface::takeZeroOffsets()
{
    const int groups = qMin(serialNumChan, qMin(zeroOffsets.size(), MeterDataBuffer::maxChannels + 1));
    for (int k = 1; k < groups; ++k) {
        const QVector<float>* channel = dataBuffer->write_data_vecs[k - 1];
        if (lastSampleIndex >= 0 && lastSampleIndex < channel->size())
            zeroOffsets[k] = channel->at(lastSampleIndex);
    }
}
