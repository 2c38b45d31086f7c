#ifndef TARNWICK_PROTOCOL_STREAMFRAME_H
#define TARNWICK_PROTOCOL_STREAMFRAME_H

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// What one frame of a streaming meter says, read from its bytes alone: a
// status group (status byte, decimals), one six-byte group per channel and a
// closing 0x08. The status byte carries the valid bit, the range-changed bit
// and the field type (DC, AC, PH). Touches no port, clock or store; the link
// acts on what it reads.
class StreamFrame
{
public:
    enum class Kind {
        NoSample,   // the meter has no sample (first byte 0xFF)
        Invalid,    // empty, or the valid bit of the status is clear
        Incomplete, // not one value group per column
        Sample      // whole and valid: a data, peak-hold or range-change frame
    };

    // The channel values of a peak-hold frame.
    struct Peak
    {
        QList<quint32> decimals; // per value group read, the status group first
        QList<double> values;    // per channel, each less its zero offset
        bool reset = false;      // every channel read 0: the meter's peak hold was reset
    };

    static constexpr int groupBytes = 6;
    static constexpr int peakHoldType = 2;

    // A unit as the framer cut it, of a stream of frameSize-byte frames with
    // numChan value groups each.
    StreamFrame(const QByteArray& unit, int frameSize, int numChan);

    Kind kind() const { return frameKind; }
    // The frame's status byte (0 for an empty frame).
    quint8 status() const { return statusByte; }
    bool rangeChanged() const { return rangeChangedIn(statusByte); }
    bool isPeak() const { return fieldTypeOf(statusByte) == peakHoldType; }

    // A peak-hold frame's values, for at most maxGroups value groups and no
    // more than there are offsets; the status group counts as one.
    Peak readPeak(const QList<float>& offsets, int maxGroups) const;

    // The value groups of a sample, a stray acknowledgement ahead of them
    // dropped: the block the record decoder reads.
    const QByteArray& sampleGroups() const { return sample; }
    // The field type the sample's own status byte states.
    int sampleFieldType() const;
    // The decimal position of each of the first `groups` value groups, 0 for
    // a group the sample lacks.
    QList<quint32> sampleDecimals(int groups) const;

    static bool rangeChangedIn(quint8 status);
    // 0 DC, 1 AC, 2 PH, 3 not named.
    static int fieldTypeOf(quint8 status);

private:
    Kind frameKind = Kind::Invalid;
    quint8 statusByte = 0;
    QByteArray groups; // the value groups, the closing byte dropped
    QByteArray sample; // the same without a stray acknowledgement
};

#endif
