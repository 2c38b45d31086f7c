#ifndef TARNWICK_TESTS_METERSTORAGE_H
#define TARNWICK_TESTS_METERSTORAGE_H

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <memory>

class EmulatedMeter;
struct MeterModel;

// The stored data sets of an emulated meter: sets in its own (flash) memory
// and files on an SD card, answered beside the model's other behaviours.
//
// CMD_GETDIR: the entry count (2 bytes, big-endian), one 16-byte entry per
// set (its size field the record count) and filler up to whole 512-byte
// pages. CMD_GET_DATASET (page, count): the first `count` records of the set
// on that page; record r of set s holds the time r / 10 s and on channel c
// MeterStream::value(sample(s, r), c, decimals of group c + 1), the set's
// own decimals when it was recorded in another range than the meter's.
// CMD_GET_SD_DIR: 00, the file count (2 bytes) and "name,size;" per file.
// CMD_GET_FILE name: the file's bytes. Deletions and erases answer 0x08.
// Faults: each SD error code on request, requests left unanswered, replies
// cut at given sizes, bytes after a file.
class MeterStorage
{
public:
    struct DataSet
    {
        int number = 0;
        int fieldType = 0;
        int page = 0;
        int records = 0;
        int adcIndex = 0;
        bool unused = false; // bit 7 of the entry's byte 0: an empty slot
        // Decimals of its records per value group, the status group first, as
        // the range it was recorded in gives them; empty: the model's.
        QList<int> decimals;
    };

    struct SdFile
    {
        QByteArray name;
        QByteArray content;
        qint64 listedSize = -1; // the size the directory gives; -1 for the content's
    };

    static constexpr int pageBytes = 512;
    static constexpr char sdErrorByte = 0x07;

    MeterStorage(EmulatedMeter& meter, const MeterModel& model);

    // Memory sets. Pages are given out in order unless one is named; a set
    // is recorded in the range the meter starts in (the VAR_ADC of the
    // model's settings) unless another is named.
    DataSet addDataSet(int number, int records, int fieldType = 0, int page = -1, int adcIndex = -1,
                       const QList<int>& decimals = {});
    // An entry whose byte 0 marks it unused (the meter's empty slot).
    void addUnusedEntry();
    QList<DataSet> dataSets() const;
    // The value index of record r of set `number`, for MeterStream::value:
    // small enough for every value to lie within the meter's range.
    static qint64 sample(int number, int record);
    // One record of a set as the meter sends it.
    QByteArray recordBytes(const DataSet& set, int record) const;
    // The value of channel c of record r of the set, as its record carries it.
    double value(const DataSet& set, int record, int channel) const;
    // The filler byte after the entries (0x00 unless set).
    void setFiller(char byte);

    // SD-card files. A file of the name already on the card takes the new
    // content in its place (a log that grew).
    void addFile(const QByteArray& name, const QByteArray& content, qint64 listedSize = -1);
    QList<SdFile> files() const;
    // Bytes the meter sends after every file's own.
    void setBytesAfterFile(const QByteArray& extra);

    // Faults.
    // Answers the command (GET_SD_DIR, GET_FILE, DELETE_FILE, ERASE_SD) with
    // 0x07 and the code instead; 0 answers it normally again.
    void setSdError(quint8 command, int code);
    // Leaves the next `count` commands of this code unanswered.
    void ignoreNext(quint8 command, int count);
    // The next reply goes out in pieces of these sizes, then the rest, with a
    // pause between them long enough for the link to read each on its own.
    void cutNextReply(const QList<int>& sizes, int pauseMs = 60);
    // The next reply to this command is these bytes, whatever the storage holds.
    void replaceNextReply(quint8 command, const QByteArray& bytes);
    // Every reply to this command, retries included, is these bytes until
    // endReplacement: a reply that stays cut however often it is asked for.
    void replaceReplies(quint8 command, const QByteArray& bytes);
    void endReplacement(quint8 command);
    // A pause before each deletion's or erase's acknowledgement.
    void setAcknowledgeDelay(int ms);

    // The whole reply to CMD_GETDIR as it stands.
    QByteArray directoryReply() const;
    QByteArray sdDirectoryReply() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

#endif
