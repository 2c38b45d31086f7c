#include "link/SampleRecords.h"

#include "data/MeterDataBuffer.h"
#include "protocol/SampleRecordDecoder.h"
#include "link/LinkTrace.h"
#include "platform/LocalTimeZone.h"

#include <QDateTime>

#include <cmath>

#include <utility>

// Blocks of sample records, as streamed frames and downloaded data sets carry
// them, into the sample store.

namespace LegacyProtocol {

namespace {
// A time column holds the seconds since the recording started. They are shown
// as a time of day since 00:00:00 local time, so the epoch is moved back by
// the local clock's offset there. The meter's milliseconds are exact: the
// nearest one to the decoded seconds, never one cut short by a product just
// below it.
QDateTime elapsedAsLocalTime(double seconds, qint64 epochShiftMs)
{
    const qint64 ms = qint64(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(ms - epochShiftMs, Qt::LocalTime);
}
} // namespace

bool storeTakesRecords(const SampleRecordDecoder& decoder, const MeterDataBuffer* buffer)
{
    switch (decoder.fault()) {
    case SampleRecordDecoder::Fault::NotWholeValues:
        LINK_TRACE(lcDecode) << "ERROR/LEGACY: Samples bytes len isn't a multiple of 6, len = " << decoder.byteCount();
        return false;
    case SampleRecordDecoder::Fault::NoOffset:
        LINK_TRACE(lcDecode) << "LEGACY/ERROR: No offset. numChan = " << decoder.columnCount();
        return false;
    case SampleRecordDecoder::Fault::NoColumns:
        return false;
    case SampleRecordDecoder::Fault::None:
        break;
    }
    if (!buffer) {
        LINK_TRACE(lcDecode) << "ERROR/LEGACY: No sample store";
        return false;
    }
    return true;
}

qint32 parseLegacySamples(QByteArray bytes, MeterDataBuffer* buffer, quint8 numCols, QList<float> offsets,
                          bool timeColumn)
{
    SampleRecordDecoder decoder(std::move(bytes), numCols, std::move(offsets), timeColumn);
    if (!storeTakesRecords(decoder, buffer))
        return 0;
    const qint64 epochShiftMs = timeColumn ? LocalTimeZone::epochOffsetMs() : 0;
    SampleRecord record;
    while (decoder.next(record)) {
        const QDateTime time =
            timeColumn ? elapsedAsLocalTime(record.elapsedSeconds, epochShiftMs) : QDateTime::currentDateTime();
        buffer->appendDataPoints(time, record.values);
    }
    return decoder.recordCount();
}

} // namespace LegacyProtocol
