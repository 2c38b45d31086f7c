#ifndef TARNWICK_TESTS_METERSTREAM_H
#define TARNWICK_TESTS_METERSTREAM_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QtGlobal>

#include <memory>

class EmulatedMeter;
struct MeterModel;

// The stream of an emulated meter. CMD_STREAM is answered with one 0x08 and
// the first frame, every CMD_NEXT_SAMPLE with exactly one further frame;
// nothing is sent unasked, and CMD_STOP ends the stream.
//
// A frame is the status group (status byte 0x08 | field type << 4, its
// decimals, the sample index as magnitude), one 6-byte group per channel
// (0x00, sign | decimals, big-endian magnitude) and a closing 0x08. Sample i
// carries value(i, c, decimals) on channel c, so a test can predict every
// value the link stores. Frames of other kinds, field types and decimals
// are planned by sample index before or while the stream runs.
//
// It answers through its own handler beside the model's other behaviours,
// and may be dropped before the meter: the handler keeps the state alive.
class MeterStream
{
public:
    enum class Kind {
        Data,
        Peak,          // status 0x28: the channel values as peak-hold readings
        ZeroPeak,      // status 0x28, every channel 0: the meter's peak hold was reset
        RangeChange,   // a data frame with status bit 0x02: the range was changed at the meter
        StrayAck,      // one 0x08 ahead of a data frame (08 08 ...)
        NoSample,      // the frame's bytes all 0xFF
        InvalidStatus  // a data frame whose status lacks bit 3
    };

    // One frame as the meter sent it.
    struct Frame
    {
        qint64 sample = 0;
        Kind kind = Kind::Data;
        quint8 status = 0;
        QList<int> decimals;  // per value group, the status group first
        QByteArray bytes;     // as written, the stream's 0x08 or a stray ACK included
        qint64 atNs = 0;      // when the meter began to send it (EmulatedMeter::nowNs)
        int inserted = 0;     // bytes a noisy line inserted into the reply that carried it
    };

    static constexpr quint8 validBit = 0x08;
    static constexpr quint8 rangeChangedBit = 0x02;
    static constexpr quint8 peakStatus = 0x28;

    MeterStream(EmulatedMeter& meter, const MeterModel& model);

    // One 6-byte value as meters send it: a first byte, sign | decimals, and
    // the big-endian magnitude of the counts.
    static QByteArray valueBytes(quint8 first, qint64 counts, int decimals);

    // The signed raw counts and the value of channel c (0 = the first channel).
    static qint32 counts(qint64 sample, int channel);
    static double value(qint64 sample, int channel, int decimals);

    // The frame the meter sends as sample `sample`.
    void planFrame(qint64 sample, Kind kind);
    // From sample `sample` on, the field type (0 DC, 1 AC, 3 ...) of data frames.
    void setFieldTypeFrom(qint64 sample, int fieldType);
    // From sample `sample` on, the decimals of value group `group`.
    void setDecimalsFrom(qint64 sample, int group, int decimals);
    // The reply carrying sample `sample` gains `gained` bytes on the line,
    // behind the frame's status group, and its last `lateBytes` bytes come
    // only ahead of the reply to the next request, however long that waits.
    void planGarbled(qint64 sample, int gained, int lateBytes);
    // No frame after this many; -1 (the default) for no limit.
    void setFrameLimit(int frames);
    // A frame at most every ms milliseconds, as a meter sends at its period
    // (the next request waits for it); 0 (the default) answers at once.
    void setPace(int ms);

    QList<Frame> frames() const;
    int frameSize() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

#endif
