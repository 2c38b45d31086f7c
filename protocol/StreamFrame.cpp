/*
 * Reads one unit cut by the framer. The constructor sorts it by its status byte into no-sample,
 * invalid, incomplete or sample. It keeps the value groups without the closing 0x08 and, for a
 * sample, also a copy without a stray leading acknowledgement. readPeak decodes the kept groups as
 * peak-hold values. sampleFieldType and sampleDecimals read the sample copy instead, whose first
 * byte may differ from the status byte.
 */
#include "protocol/StreamFrame.h"

#include "protocol/LegacyProtocol.h"

namespace {
constexpr quint8 rangeChangedBit = 0x02;
constexpr quint8 validFrameBit = 0x08;
constexpr quint8 fieldTypeMask = 0x30;
constexpr int fieldTypeShift = 4;
constexpr quint8 noSampleByte = 0xFF;
constexpr quint8 decimalsMask = 0x07;
constexpr int groupBytes = StreamFrame::groupBytes;
} // namespace

StreamFrame::StreamFrame(const QByteArray& unit, int frameSize, int numChan)
{
    if (unit.isEmpty())
        return;
    statusByte = quint8(unit.at(0));
    if (statusByte == noSampleByte) {
        frameKind = Kind::NoSample;
        return;
    }
    if (!(statusByte & validFrameBit))
        return;
    groups = unit;
    if (groups.endsWith(char(validFrameBit)))
        groups.chop(1);
    // The integer division accepts any size from one to just under two groups per channel. With 2
    // channels, 12 to 23 bytes pass, while 11 or 24 bytes make the frame Incomplete.
    if (numChan <= 0 || (groups.size() / groupBytes) / numChan != 1) {
        frameKind = Kind::Incomplete;
        return;
    }
    frameKind = Kind::Sample;
    sample = groups;
    // A stray acknowledgement ahead of the frame shifts it by one byte; the
    // frame's closing 0x08 is then the byte the framer found in its place.
    if (statusByte == validFrameBit && sample.size() == frameSize && sample.size() > 1
        && quint8(sample.at(1)) == validFrameBit)
        sample.remove(0, 1);
}

StreamFrame::Peak StreamFrame::readPeak(const QList<float>& offsets, int maxGroups) const
{
    Peak peak;
    peak.reset = true;
    const int count = qMin(maxGroups, offsets.size());
    for (int k = 0; k < count; ++k) {
        const QByteArray group = groups.mid(k * groupBytes, groupBytes);
        // Decimals are taken for the status group too, so decimals ends up with one entry more
        // than values.
        peak.decimals.append(group.size() >= 2 ? quint8(group.at(1)) & decimalsMask : 0);
        // Group 0 carries the status, not a reading.
        if (k == 0)
            continue;
        const double value = LegacyProtocol::decodeLegacyValue(group, 0);
        // The meter sends zeros once its peak hold was reset, whatever the offsets.
        peak.reset = peak.reset && value == 0.0;
        peak.values.append(value - double(offsets.at(k)));
    }
    return peak;
}

int StreamFrame::sampleFieldType() const
{
    // An empty sample falls back to the frame's own status byte.
    return sample.isEmpty() ? fieldTypeOf(statusByte) : fieldTypeOf(quint8(sample.at(0)));
}

QList<quint32> StreamFrame::sampleDecimals(int groupCount) const
{
    QList<quint32> decimals;
    for (int k = 0; k < groupCount; ++k) {
        const int flagsAt = groupBytes * k + 1;
        decimals.append(flagsAt < sample.size() ? quint8(sample.at(flagsAt)) & decimalsMask : 0);
    }
    return decimals;
}

bool StreamFrame::rangeChangedIn(quint8 status)
{
    return status & rangeChangedBit;
}

int StreamFrame::fieldTypeOf(quint8 status)
{
    return (status & fieldTypeMask) >> fieldTypeShift;
}
