/*
 * Emulates a meter's stored data sets and SD-card files through a command handler attached to an
 * EmulatedMeter. Tests add sets and files and arm faults through the public methods: SD error
 * codes, ignored commands, one-shot or standing reply replacements, split replies and acknowledge
 * delays. The handler reads and changes all of these under the shared State's mutex and sends its
 * answer after releasing it. Records are synthesized from the set number and record index through
 * sample() and MeterStream, so value() recomputes what a test should expect.
 */
#include "support/MeterStorage.h"

#include "support/DirEntryBytes.h"
#include "support/EmulatedMeter.h"
#include "support/MeterModels.h"
#include "support/MeterStream.h"

#include <QMap>
#include <QRegularExpression>

#include <chrono>
#include <mutex>
#include <thread>

namespace {
// In a data-set request, bytes 1-2 hold the page and bytes 3-5 the record count.
constexpr int commandSize = 6;
constexpr int timeDecimals = 1;
// The first byte of a record is the valid bit plus the field type shifted left by 4, so field type
// 2 gives 0x28.
constexpr quint8 validBit = 0x08;
constexpr int fieldTypeShift = 4;
constexpr int firstPage = 1;
// Each automatically placed set reserves 16 pages, so sets added with page -1 land at 1, 17, 33
// and so on.
constexpr int pagesPerSet = 16;
// Records go out in blocks of this many, so 5000 records are sent as 2048, 2048 and 904.
constexpr int recordsPerWrite = 2048;
constexpr char acknowledgement = EmulatedMeter::ACK;
constexpr int noSuchFile = 2;
constexpr int deleteFailed = 6;

// Big-endian 16-bit word: bytes 0x00,0x11 give page 17.
int commandWord(const QByteArray& bytes, int at)
{
    return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
}

// Big-endian 24-bit count in bytes 3 to 5: 0x00,0x10,0x00 gives 4096.
int commandSizeField(const QByteArray& bytes)
{
    return (quint8(bytes.at(3)) << 16) | (quint8(bytes.at(4)) << 8) | quint8(bytes.at(5));
}

QByteArray sdError(int code)
{
    return QByteArray(1, MeterStorage::sdErrorByte) + char(code);
}
} // namespace

struct MeterStorage::State
{
    EmulatedMeter* meter = nullptr;
    QList<int> decimals; // per value group, the time column's replaced by timeDecimals
    int meterRange = 0;  // the range the meter starts in, whose decimals those are
    mutable std::mutex mutex;
    QList<DataSet> sets;
    QList<SdFile> files;
    char filler = 0x00;
    // Appended to a file's content whenever GET_FILE returns it.
    QByteArray afterFile;
    // Keyed by command code: the SD error to report, the number of commands still to drop, a reply
    // used once, and a reply repeated until endReplacement.
    QMap<quint8, int> sdErrors;
    QMap<quint8, int> ignored;
    QMap<quint8, QByteArray> replacements;
    QMap<quint8, QByteArray> standingReplacements;
    // Piece sizes for the next reply only; reply() swaps them out.
    QList<int> cuts;
    int cutPauseMs = 0;
    int acknowledgeDelayMs = 0;
    int nextPage = firstPage;

    void onCommand(const EmulatedMeter::Command& command);
    QByteArray directoryReply() const;
    QByteArray sdDirectoryReply() const;
    QByteArray recordBytes(const DataSet& set, int record) const;
    const QList<int>& decimalsOf(const DataSet& set) const;
    void sendRecords(const DataSet& set, int count);
    void reply(const QByteArray& bytes);
    // 0x08, or 0x07 and the error code.
    void acknowledge(int errorCode);
};

MeterStorage::MeterStorage(EmulatedMeter& meter, const MeterModel& model)
    : state(std::make_shared<State>())
{
    state->meter = &meter;
    state->decimals = model.streamDecimals;
    // The time group is always sent at timeDecimals, whatever the model gives for group 0.
    if (!state->decimals.isEmpty())
        state->decimals[0] = timeDecimals;
    // The starting range comes from the model's VAR_ADC item. Without one, meterRange stays 0.
    const QRegularExpressionMatch range = QRegularExpression(QStringLiteral("VAR_ADC=(\\d+)"))
                                              .match(QString::fromLatin1(model.settingsText));
    if (range.hasMatch())
        state->meterRange = range.captured(1).toInt();
    std::shared_ptr<State> shared = state;
    meter.addHandler([shared](const EmulatedMeter::Command& command) { shared->onCommand(command); });
}

MeterStorage::DataSet MeterStorage::addDataSet(int number, int records, int fieldType, int page, int adcIndex,
                                               const QList<int>& decimals)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    DataSet set;
    set.number = number;
    set.records = records;
    set.fieldType = fieldType;
    // Negative arguments pick defaults: the meter's starting range and the next free page.
    set.adcIndex = adcIndex >= 0 ? adcIndex : state->meterRange;
    set.decimals = decimals;
    set.page = page >= 0 ? page : state->nextPage;
    // nextPage only moves forward. A set placed at page 40 pushes later automatic sets to 56, even
    // if earlier ones ended lower.
    state->nextPage = qMax(state->nextPage, set.page + pagesPerSet);
    state->sets.append(set);
    return set;
}

void MeterStorage::addUnusedEntry()
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // A placeholder slot. It counts in the directory with its first byte set to 0xFF, while
    // dataSets() and page lookups skip it.
    DataSet slot;
    slot.unused = true;
    state->sets.append(slot);
}

QList<MeterStorage::DataSet> MeterStorage::dataSets() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    QList<DataSet> used;
    for (const DataSet& set : state->sets) {
        if (!set.unused)
            used.append(set);
    }
    return used;
}

// For set 3, record 120: 3*50 + 20 = 170. The largest result is 6*50 + 99 = 399.
qint64 MeterStorage::sample(int number, int record)
{
    // Within a gaussmeter range at one decimal, whatever the set's length.
    return qint64(number % 7) * 50 + record % 100;
}

QByteArray MeterStorage::recordBytes(const DataSet& set, int record) const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->recordBytes(set, record);
}

void MeterStorage::setFiller(char byte)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->filler = byte;
}

// A name already present is overwritten where it stands, so it keeps its place in the SD listing.
// A negative listedSize makes the listing report the content's size.
void MeterStorage::addFile(const QByteArray& name, const QByteArray& content, qint64 listedSize)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    for (SdFile& file : state->files) {
        if (file.name == name) {
            file = { name, content, listedSize };
            return;
        }
    }
    state->files.append({ name, content, listedSize });
}

QList<MeterStorage::SdFile> MeterStorage::files() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->files;
}

void MeterStorage::setBytesAfterFile(const QByteArray& extra)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->afterFile = extra;
}

void MeterStorage::setSdError(quint8 command, int code)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // Code 0 clears the error for that command.
    if (code == 0)
        state->sdErrors.remove(command);
    else
        state->sdErrors.insert(command, code);
}

void MeterStorage::ignoreNext(quint8 command, int count)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // Replaces any earlier count for the command rather than adding to it.
    state->ignored.insert(command, count);
}

void MeterStorage::cutNextReply(const QList<int>& sizes, int pauseMs)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->cuts = sizes;
    state->cutPauseMs = pauseMs;
}

void MeterStorage::replaceNextReply(quint8 command, const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->replacements.insert(command, bytes);
}

void MeterStorage::replaceReplies(quint8 command, const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->standingReplacements.insert(command, bytes);
}

void MeterStorage::endReplacement(quint8 command)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->standingReplacements.remove(command);
}

void MeterStorage::setAcknowledgeDelay(int ms)
{
    std::lock_guard<std::mutex> lock(state->mutex);
    state->acknowledgeDelayMs = ms;
}

QByteArray MeterStorage::directoryReply() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->directoryReply();
}

QByteArray MeterStorage::sdDirectoryReply() const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->sdDirectoryReply();
}

// Sends a two-byte big-endian entry count, then the entries, counting 16 bytes each, then filler.
// The filler rounds up to whole pageBytes pages; when the entries exactly fill pages, a full extra
// page of filler is added.
QByteArray MeterStorage::State::directoryReply() const
{
    const int count = sets.size();
    QByteArray bytes;
    bytes.append(char((count >> 8) & 0xFF));
    bytes.append(char(count & 0xFF));
    for (const DataSet& set : sets) {
        QByteArray entry = directoryEntry(set.number, set.fieldType, set.page, set.records, set.adcIndex);
        if (set.unused)
            entry[0] = char(0xFF);
        bytes += entry;
    }
    const int directoryBytes = count * 16;
    const int pages = pageBytes * (directoryBytes / pageBytes + 1);
    bytes.append(QByteArray(pages - directoryBytes, filler));
    return bytes;
}

// Sends a zero byte, the two-byte big-endian file count, then "name,size;" for each file, e.g.
// "LOG1.TXT,120;".
QByteArray MeterStorage::State::sdDirectoryReply() const
{
    QByteArray bytes;
    bytes.append('\0');
    bytes.append(char((files.size() >> 8) & 0xFF));
    bytes.append(char(files.size() & 0xFF));
    for (const SdFile& file : files) {
        const qint64 size = file.listedSize >= 0 ? file.listedSize : file.content.size();
        bytes += file.name + ',' + QByteArray::number(size) + ';';
    }
    return bytes;
}

double MeterStorage::value(const DataSet& set, int record, int channel) const
{
    std::lock_guard<std::mutex> lock(state->mutex);
    // Channel c reads decimal group c+1, since group 0 is the time column. A channel past the list
    // gets 0 decimals from QList::value.
    return MeterStream::value(sample(set.number, record), channel, state->decimalsOf(set).value(channel + 1));
}

const QList<int>& MeterStorage::State::decimalsOf(const DataSet& set) const
{
    // A set added with empty decimals uses the meter's starting-range list.
    return set.decimals.isEmpty() ? decimals : set.decimals;
}

QByteArray MeterStorage::State::recordBytes(const DataSet& set, int record) const
{
    const QList<int>& groups = decimalsOf(set);
    const quint8 first = quint8(validBit | (set.fieldType << fieldTypeShift));
    // The first group carries the record index at the time group's decimals. Each later group
    // carries that channel's counts for the set's sample.
    QByteArray bytes = MeterStream::valueBytes(first, record, groups.value(0));
    for (int group = 1; group < groups.size(); ++group)
        bytes += MeterStream::valueBytes(0x00, MeterStream::counts(sample(set.number, record), group - 1),
                                         groups.at(group));
    return bytes;
}

// Takes the armed cuts once, so only this reply is split. Sizes {3,5} on 20 bytes send 3, pause,
// 5, pause, then the other 12. Once the data runs out, the remaining sizes are skipped.
void MeterStorage::State::reply(const QByteArray& bytes)
{
    QList<int> pieces;
    int pauseMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        pieces.swap(cuts);
        pauseMs = cutPauseMs;
    }
    int at = 0;
    for (int size : pieces) {
        if (at >= bytes.size())
            break;
        meter->send(bytes.mid(at, size));
        at += size;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    if (at < bytes.size())
        meter->send(bytes.mid(at));
}

void MeterStorage::State::sendRecords(const DataSet& set, int count)
{
    QByteArray block;
    for (int r = 0; r < count; ++r) {
        block += recordBytes(set, r);
        // Flushes every 2048 records and after the last one; a count of 0 sends nothing.
        if ((r + 1) % recordsPerWrite == 0 || r + 1 == count) {
            reply(block);
            block.clear();
        }
    }
}

void MeterStorage::State::acknowledge(int errorCode)
{
    // The delay is read under the lock but slept outside it, so the setters aren't blocked
    // meanwhile.
    int delayMs = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        delayMs = acknowledgeDelayMs;
    }
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    reply(errorCode == 0 ? QByteArray(1, acknowledgement) : sdError(errorCode));
}

void MeterStorage::State::onCommand(const EmulatedMeter::Command& command)
{
    QByteArray answer;
    bool found = false;
    int errorCode = 0;
    bool replaced = false;
    DataSet set;
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // An ignored command is dropped with no reply and no change. ignoreNext(code, 2) swallows
        // the next two.
        if (ignored.value(command.code) > 0) {
            ignored[command.code] -= 1;
            return;
        }
        // A one-shot replacement is used before a standing one. Either way the switch runs on 0,
        // so the command's own effect, such as a deletion, is skipped.
        if (replacements.contains(command.code)) {
            answer = replacements.take(command.code);
            replaced = true;
        } else if (standingReplacements.contains(command.code)) {
            answer = standingReplacements.value(command.code);
            replaced = true;
        }
        errorCode = sdErrors.value(command.code);
        switch (replaced ? quint8(0) : command.code) {
        case EmulatedMeter::GETDIR:
            answer = directoryReply();
            break;
        case EmulatedMeter::GET_SD_DIR:
            answer = errorCode ? sdError(errorCode) : sdDirectoryReply();
            break;
        case EmulatedMeter::GET_DATASET: {
            if (command.bytes.size() < commandSize)
                return;
            const int page = commandWord(command.bytes, 1);
            count = commandSizeField(command.bytes);
            // There is no break, so with two sets on one page the last one wins. A short request
            // or an unknown page gets no reply.
            for (const DataSet& candidate : sets) {
                if (!candidate.unused && candidate.page == page) {
                    set = candidate;
                    found = true;
                }
            }
            if (!found)
                return;
            // Never sends more records than the set holds: asking for 4096 of a 1000-record set
            // sends 1000.
            count = qMin(count, set.records);
            break;
        }
        case EmulatedMeter::GET_FILE:
            if (errorCode) {
                answer = sdError(errorCode);
                break;
            }
            // An unknown name gives error 2, the noSuchFile code.
            answer = sdError(noSuchFile);
            for (const SdFile& file : files) {
                if (file.name == command.name)
                    answer = file.content + afterFile;
            }
            break;
        case EmulatedMeter::DELETE_SET: {
            const int page = commandWord(command.bytes, 1);
            for (int i = 0; i < sets.size(); ++i) {
                if (!sets[i].unused && sets[i].page == page) {
                    sets.removeAt(i);
                    found = true;
                    break;
                }
            }
            break;
        }
        case EmulatedMeter::DELETE_FILE:
            // An armed error stops the search, so nothing is deleted and the error is what gets
            // acknowledged.
            for (int i = 0; i < files.size() && !errorCode; ++i) {
                if (files[i].name == command.name) {
                    files.removeAt(i);
                    found = true;
                    break;
                }
            }
            break;
        case EmulatedMeter::ERASE:
            sets.clear();
            found = true;
            break;
        case EmulatedMeter::ERASE_SD:
            if (!errorCode)
                files.clear();
            found = !errorCode;
            break;
        default:
            if (!replaced)
                return;
            break;
        }
    }
    // Replacement bytes go out as they are, split by any armed cuts, with no acknowledge delay.
    if (replaced) {
        reply(answer);
        return;
    }
    switch (command.code) {
    case EmulatedMeter::GET_DATASET:
        sendRecords(set, count);
        break;
    case EmulatedMeter::DELETE_SET:
    case EmulatedMeter::DELETE_FILE:
    case EmulatedMeter::ERASE:
    case EmulatedMeter::ERASE_SD:
        // An armed SD error comes first; otherwise the answer is a plain acknowledgement if
        // something was removed, or deleteFailed (6) if not.
        acknowledge(errorCode ? errorCode : (found ? 0 : deleteFailed));
        break;
    default:
        reply(answer);
        break;
    }
}
