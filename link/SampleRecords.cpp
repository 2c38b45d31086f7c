#include "link/SampleRecords.h"

#include "protocol/LegacyProtocol.h"
#include "data/MeterDataBuffer.h"
#include "link/LinkTrace.h"
#include "platform/LocalTimeZone.h"

#include <QDateTime>

#include <cstring>

// Blocks of sample records, as streamed frames and downloaded data sets carry
// them, into the sample store.

namespace LegacyProtocol {

namespace {
constexpr int valueBytes = 6;

// One value at a time through the same 6-byte array: a block is decoded
// without an allocation per value.
double decodeAt(const char* value, QByteArray& scratch)
{
    std::memcpy(scratch.data(), value, valueBytes);
    return decodeLegacyValue(scratch, 0);
}

// A time column holds the seconds since the recording started. They are shown
// as a time of day since 00:00:00 local time, so the epoch is moved back by
// the local clock's offset there. Meters store them in single precision, and
// so are they read, the milliseconds included.
QDateTime elapsedAsLocalTime(float seconds, qint64 epochShiftMs)
{
    const qint64 ms = qint64(seconds * 1000.0f);
    return QDateTime::fromMSecsSinceEpoch(ms - epochShiftMs, Qt::LocalTime);
}
} // namespace

qint32 parseLegacySamples(QByteArray bytes, MeterDataBuffer* buffer, quint8 numCols, QList<float> offsets,
                          bool timeColumn)
{
    if (bytes.size() % valueBytes != 0) {
        LINK_TRACE(lcDecode) << "ERROR/LEGACY: Samples bytes len isn't a multiple of 6, len = " << bytes.size();
        return 0;
    }
    if (numCols > offsets.size()) {
        LINK_TRACE(lcDecode) << "LEGACY/ERROR: No offset. numChan = " << int(numCols);
        return 0;
    }
    if (numCols == 0)
        return 0;
    if (!buffer) {
        LINK_TRACE(lcDecode) << "ERROR/LEGACY: No sample store";
        return 0;
    }

    // Values left over after the last whole record are not read.
    const qint32 records = (bytes.size() / valueBytes) / numCols;
    const qint64 epochShiftMs = timeColumn ? LocalTimeZone::epochOffsetMs() : 0;
    const char* at = bytes.constData();
    QByteArray scratch(valueBytes, '\0');
    for (qint32 r = 0; r < records; ++r) {
        const QDateTime time =
            timeColumn ? elapsedAsLocalTime(float(decodeAt(at, scratch)), epochShiftMs) : QDateTime::currentDateTime();
        at += valueBytes;
        QList<double> values;
        values.reserve(numCols - 1);
        for (int column = 1; column < numCols; ++column) {
            const float value = float(decodeAt(at, scratch)) - offsets.at(column);
            values.append(double(value));
            at += valueBytes;
        }
        buffer->appendDataPoints(time, values);
    }
    return records;
}

} // namespace LegacyProtocol
