/*
 * Emulates a meter's measurement stream through a handler registered on the EmulatedMeter: STREAM
 * is answered with an ACK and a frame, each NEXT_SAMPLE while streaming with one frame, and STOP
 * ends streaming without a reply. Tests plan kinds, decimals, field types and garbling by sample
 * index in the shared State. nextFrame applies those plans as it builds each frame, and every
 * frame built is appended to `sent`. The mutex guards State between the test's calls and the
 * handler, and the pacing sleep and the send itself happen outside it.
 */
#include "support/MeterStream.h"

#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace {
constexpr quint8 signBit = 0x08;
constexpr quint8 decimalsMask = 0x07;
constexpr int fieldTypeShift = 4;
constexpr int groupBytes = 6;
// What a garbled reply gains on the line: no closing byte, no valid status.
constexpr char garbledByte = 0x55;

} // namespace

QByteArray MeterStream::valueBytes(quint8 first, qint64 counts, int decimals)
{
    // The sign travels separately, so only the magnitude is packed: counts -2037 with 3 decimals
    // give 0x0B (3 | 0x08) followed by 00 00 07 F5. Decimals keep only their low three bits.
    const quint32 magnitude = quint32(counts < 0 ? -counts : counts);
    QByteArray bytes;
    bytes.append(char(first));
    bytes.append(char((decimals & decimalsMask) | (counts < 0 ? signBit : 0)));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((magnitude >> shift) & 0xFF));
    return bytes;
}

struct MeterStream::State
{
    EmulatedMeter* meter = nullptr;
    // Guards every field below; onCommand takes it in short sections so the test's setters are not
    // blocked while a reply is paced or sent.
    std::mutex mutex;
    QList<int> decimals;
    int fieldType = 0;
    QMap<qint64, Kind> kinds;
    // A multimap, because several groups can change decimals at the same sample.
    QMultiMap<qint64, QPair<int, int>> decimalChanges; // sample -> (group, decimals)
    QMap<qint64, int> fieldTypeChanges;
    struct Garble
    {
        int gained = 0;
        int lateBytes = 0;
    };
    QMap<qint64, Garble> garbles;
    QByteArray lateTail; // held back until the next request
    int frameLimit = -1;
    qint64 paceNs = 0;
    qint64 lastFrameNs = 0;
    bool streaming = false;
    qint64 nextSample = 0;
    QList<Frame> sent;

    void onCommand(const EmulatedMeter::Command& command);
    // Builds the next frame under the lock; false when none is due.
    bool nextFrame(Frame& frame);
    QByteArray frameBytes(const Frame& frame) const;
};

MeterStream::MeterStream(EmulatedMeter& meter, const MeterModel& model)
    : state(std::make_shared<State>())
{
    state->meter = &meter;
    state->decimals = model.streamDecimals;
    // The handler holds its own copy of the pointer, so State outlives this object for as long as
    // the meter keeps the handler.
    std::shared_ptr<State> shared = state;
    meter.addHandler([shared](const EmulatedMeter::Command& command) { shared->onCommand(command); });
}

qint32 MeterStream::counts(qint64 sample, int channel)
{
    // Odd channels negative, so signs are read too; small steps per sample.
    const qint32 magnitude = 1000 * (channel + 1) + 37 * qint32(sample) + 1;
    return channel % 2 == 1 ? -magnitude : magnitude;
}

double MeterStream::value(qint64 sample, int channel, int decimals)
{
    // Counts -2075 with 3 decimals give -2.075.
    return double(counts(sample, channel)) / std::pow(10.0, decimals);
}

void MeterStream::planFrame(qint64 sample, Kind kind)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // A second plan for the same sample replaces the first.
    state->kinds.insert(sample, kind);
}

void MeterStream::setFieldTypeFrom(qint64 sample, int fieldType)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->fieldTypeChanges.insert(sample, fieldType);
}

void MeterStream::setDecimalsFrom(qint64 sample, int group, int decimals)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->decimalChanges.insert(sample, qMakePair(group, decimals));
}

void MeterStream::planGarbled(qint64 sample, int gained, int lateBytes)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->garbles.insert(sample, { gained, lateBytes });
}

void MeterStream::setFrameLimit(int frames)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->frameLimit = frames;
}

QList<MeterStream::Frame> MeterStream::frames() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->sent;
}

int MeterStream::frameSize() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // One 6-byte group per decimals entry, the status group included, plus the closing byte: three
    // entries give 19 bytes.
    return state->decimals.size() * groupBytes + 1;
}

void MeterStream::State::onCommand(const EmulatedMeter::Command& command)
{
    QByteArray bytes;
    int index = -1;
    int gained = 0;
    // With no pace set, dueNs is 0 and the wait is negative, so there is no sleep; otherwise the
    // request waits until paceNs after the previous frame.
    if (command.code == EmulatedMeter::NEXT_SAMPLE) {
        qint64 dueNs = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            dueNs = paceNs > 0 ? lastFrameNs + paceNs : 0;
        }
        const qint64 waitNs = dueNs - EmulatedMeter::nowNs();
        if (waitNs > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (command.code == EmulatedMeter::STOP) {
            streaming = false;
            return;
        }
        // A restarted stream continues from nextSample, since nothing here resets it.
        if (command.code == EmulatedMeter::STREAM) {
            streaming = true;
            bytes.append(char(EmulatedMeter::ACK));
        } else if (command.code != EmulatedMeter::NEXT_SAMPLE || !streaming) {
            return;
        } else {
            bytes.append(lateTail);
            lateTail.clear();
        }
        Frame frame;
        // Once the frame limit is reached, an ACK or a held-back tail can still go out without a
        // frame.
        if (nextFrame(frame)) {
            frame.atNs = EmulatedMeter::nowNs();
            lastFrameNs = frame.atNs;
            const Garble garble = garbles.value(frame.sample);
            gained = garble.gained;
            // Behind what went ahead of the frame and the frame's status group.
            bytes.append(frame.bytes);
            // bytes.size() - frame.bytes.size() is where the frame starts behind the ACK or late
            // tail. For STREAM, 20 bytes minus a 19-byte frame plus 6 gives position 7, just after
            // the ACK and the status group.
            bytes.insert(bytes.size() - frame.bytes.size() + groupBytes, QByteArray(gained, garbledByte));
            // The tail is cut from the end of the whole reply, including any gained bytes, and
            // comes ahead of the reply to the next NEXT_SAMPLE.
            lateTail = bytes.right(garble.lateBytes);
            bytes.chop(garble.lateBytes);
            index = sent.size();
            sent.append(frame);
        }
    }
    if (bytes.isEmpty())
        return;
    // Frame::inserted is the count send reports plus the bytes planned through planGarbled.
    const int inserted = meter->send(bytes) + gained;
    if (index >= 0) {
        std::lock_guard<std::mutex> lock(mutex);
        // Index stays valid because `sent` is only appended to; frames() called before this point
        // sees inserted as 0.
        sent[index].inserted = inserted;
    }
}

void MeterStream::setPace(int ms)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->paceNs = qint64(ms) * 1000000;
}

bool MeterStream::State::nextFrame(Frame& frame)
{
    // Counts frames of every kind already built, NoSample and StrayAck included.
    if (frameLimit >= 0 && sent.size() >= frameLimit)
        return false;
    frame.sample = nextSample++;
    // The decimals are written into State, not into the frame alone, so a change holds for every
    // later sample; group numbers outside the list are ignored.
    for (auto change = decimalChanges.constFind(frame.sample);
         change != decimalChanges.constEnd() && change.key() == frame.sample; ++change) {
        if (change.value().first >= 0 && change.value().first < decimals.size())
            decimals[change.value().first] = change.value().second;
    }
    // The field type persists the same way, while a planned kind applies to its own sample only.
    fieldType = fieldTypeChanges.value(frame.sample, fieldType);
    frame.kind = kinds.value(frame.sample, Kind::Data);
    frame.decimals = decimals;

    switch (frame.kind) {
    case Kind::Peak:
    case Kind::ZeroPeak:
        frame.status = peakStatus;
        break;
    case Kind::RangeChange:
        // Field type 1 gives 0x08 | 0x10 | 0x02 = 0x1A.
        frame.status = quint8(validBit | (fieldType << fieldTypeShift) | rangeChangedBit);
        break;
    case Kind::InvalidStatus:
        // Field type 0 gives status 0x00.
        frame.status = quint8(fieldType << fieldTypeShift);
        break;
    default:
        // Field type 1 gives 0x18.
        frame.status = quint8(validBit | (fieldType << fieldTypeShift));
        break;
    }
    frame.bytes = frameBytes(frame);
    return true;
}

QByteArray MeterStream::State::frameBytes(const Frame& frame) const
{
    // State's decimals equal frame.decimals here because frameBytes is called right after
    // nextFrame copies them.
    const int size = decimals.size() * groupBytes + 1;
    if (frame.kind == Kind::NoSample)
        return QByteArray(size, char(0xFF));

    QByteArray bytes;
    if (frame.kind == Kind::StrayAck)
        bytes.append(char(EmulatedMeter::ACK));
    // The status group carries the sample index as its counts.
    bytes += valueBytes(frame.status, frame.sample, frame.decimals.value(0));
    for (int group = 1; group < frame.decimals.size(); ++group) {
        // Value group g carries channel g - 1.
        const qint32 raw = frame.kind == Kind::ZeroPeak ? 0 : counts(frame.sample, group - 1);
        bytes += valueBytes(0x00, raw, frame.decimals.at(group));
    }
    bytes.append(char(validBit));
    return bytes;
}
