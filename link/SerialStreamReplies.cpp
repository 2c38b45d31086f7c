#include "link/SerialInterface.h"

#include "data/MeterDataBuffer.h"
#include "protocol/SampleRecordDecoder.h"
#include "protocol/StreamFrame.h"
#include "link/SampleRecords.h"
#include "link/LinkTrace.h"
#include "link/SerialLinkState.h"

// Stream frames while the meter streams: what the link does about what a
// frame says. The frame is read by StreamFrame and its sample by the record
// decoder; the link asks for the next sample, keeps the rows and tells Meter.

namespace {
constexpr int maxRecordColumns = 255;
} // namespace

bool SerialInterface::checkAdcChange(quint8 status)
{
    if (!StreamFrame::rangeChangedIn(status))
        return false;
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: ADC setting change detected";
    dropPortBytes(QSerialPort::AllDirections);
    framer.reset();
    chunkPending = false;
    emit readyStop();
    return true;
}

void SerialInterface::parseStreamSample(const QByteArray& unit)
{
    const QDateTime sampleTime = QDateTime::currentDateTime();
    const StreamFrame frame(unit, frameSize, serialNumChan);
    // No sample, and no next one asked for: the stream time-out takes over.
    if (frame.kind() == StreamFrame::Kind::NoSample) {
        ++counters.frames;
        LINK_TRACE(lcSerial) << "ERROR/SERIAL DATA: Data = 0xFFFFFFFFFFFF";
        return;
    }
    if (frame.kind() == StreamFrame::Kind::Invalid) {
        ++counters.frames;
        // One request per frame, and only after the flush: flushing would drop
        // a request still on its way, or the meter's answer to it.
        framer.reset();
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
        const StreamFramer::Tail tail = framer.judgeTail(unit, arrivedAfter);
        if (tail.dropped > 0)
            countDropped(tail.dropped);
        if (!tail.frameStands) {
            ++counters.resyncs;
            return;
        }
    }
    ++counters.frames;

    if (frame.kind() == StreamFrame::Kind::Incomplete) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: Incomplete Data Chunk";
        return;
    }
    // The frame after a re-zero request is read as it is; it becomes the offsets.
    if (rezeroRequested) {
        for (float& offset : zeroOffsets)
            offset = 0.0f;
    }
    if (checkAdcChange(frame.status()))
        return;
    if (frame.isPeak())
        parsePeakFrame(frame, sampleTime);
    else
        parseDataFrame(frame);
}

// Peak-hold values: a row of the store and a report of its own; the field
// type in force stays.
void SerialInterface::parsePeakFrame(const StreamFrame& frame, const QDateTime& sampleTime)
{
    QList<quint32>& decPos = serialLinkState().decPosList;
    const StreamFrame::Peak peak = frame.readPeak(zeroOffsets, qMin(serialNumChan, decPos.size()));
    bool decimalsChanged = false;
    for (int k = 0; k < peak.decimals.size(); ++k) {
        if (decPos.at(k) != peak.decimals.at(k)) {
            decPos[k] = peak.decimals.at(k);
            decimalsChanged = true;
        }
    }
    if (decimalsChanged) {
        LINK_TRACE(lcSerial) << "STATUS/SERIAL: Attempting to change range based on peak";
        emit overRangeChanged(decPos);
    }
    if (peak.reset)
        LINK_TRACE(lcSerial) << "STATUS/PEAKHOLD: Peak reset detected";
    if (dataBuffer)
        dataBuffer->appendDataPoints(sampleTime, peak.values);
    emit newPeakReceived(peak.values, peak.reset);
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: New Peak Received";
}

void SerialInterface::parseDataFrame(const StreamFrame& frame)
{
    bool changed = false;
    const int type = frame.sampleFieldType();
    if (type != fieldType) {
        fieldType = type;
        changed = true;
    }
    const qint32 parsed = type == StreamFrame::peakHoldType ? 0 : appendSample(frame.sampleGroups());
    if (parsed == 0) {
        LINK_TRACE(lcSerial) << "ERROR/SERIAL: Numparsed = 0, buffersize = " << port->readBufferSize();
        return;
    }
    lastSampleIndex = int(dataBuffer->writeIndex);

    const int groups = qMin(serialNumChan, serialLinkState().decPosList.size());
    if (updateDecimalPositions(frame.sampleDecimals(groups)))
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

// The sample's record, taken now, into the store; the number of rows appended.
qint32 SerialInterface::appendSample(const QByteArray& groups)
{
    const quint8 columns = quint8(qMin(serialNumChan, maxRecordColumns));
    SampleRecordDecoder decoder(groups, columns, zeroOffsets, false);
    if (!LegacyProtocol::storeTakesRecords(decoder, dataBuffer))
        return 0;
    SampleRecord record;
    while (decoder.next(record))
        dataBuffer->appendDataPoints(QDateTime::currentDateTime(), record.values);
    return decoder.recordCount();
}

// Decimal positions are passed on as the meter sends them; the column format
// checks what it can show.
bool SerialInterface::updateDecimalPositions(const QList<quint32>& decimals)
{
    QList<quint32>& decPos = serialLinkState().decPosList;
    bool changed = false;
    for (int k = 0; k < decimals.size(); ++k) {
        const quint32 d = decimals.at(k);
        if (d == decPos.at(k))
            continue;
        if (d > 3)
            qCDebug(lcSerial).noquote() << "decPos=" << d << "serialNumChan" << serialNumChan;
        decPos[k] = d;
        changed = true;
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
