#ifndef TARNWICK_TESTS_EMULATEDMETER_H
#define TARNWICK_TESTS_EMULATEDMETER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include <termios.h>

// A meter on the far side of a pseudo-terminal. The link under test opens the
// slave side by path with QSerialPort, exactly as it would a USB adapter; the
// emulator reads the master side in a thread of its own, records every byte
// with a monotonic time stamp, cuts the bytes into commands and answers them.
//
// Answers come from a script the test provides: fixed replies per command
// byte, text replies sent as 21-byte packets that wait for the link's ACK, or
// a handler of the test's own. It can be told to misbehave: cut every reply
// into random small chunks (seeded), insert random bytes into replies at a
// seeded rate, stay silent (from the start or half-way through a reply), send
// garbage, drop the line.
class EmulatedMeter
{
public:
    // One command as the link wrote it.
    struct Command
    {
        quint8 code = 0;
        QByteArray bytes; // the whole command, file name and its 0x00 included
        QByteArray name;  // file name of CMD_GET_FILE / CMD_DELETE_FILE, without the 0x00
        qint64 atNs = 0;  // when its last byte arrived (monotonic clock)
    };

    // The line settings the link put on the port.
    struct LineSettings
    {
        speed_t inputSpeed = 0;
        speed_t outputSpeed = 0;
        bool eightDataBits = false;
        bool parity = false;
        bool twoStopBits = false;
        bool hardwareFlowControl = false;
        bool softwareFlowControl = false;
    };

    using Handler = std::function<void(const Command&)>;

    // Command bytes of the meter's command set.
    enum Code : quint8 {
        GET_PROP = 0x01,
        GET_SETT = 0x02,
        NEXT_SAMPLE = 0x03,
        STREAM = 0x04,
        GETDIR = 0x05,
        ACK = 0x08,
        GET_DATASET = 0x0B,
        DELETE_SET = 0x0C,
        SET_CLOCK = 0x0D,
        SET = 0x0E,
        ERASE = 0x13,
        STOP = 0x14,
        GET_ADC = 0x1C,
        GET_SD_DIR = 0x26,
        GET_FILE = 0x27,
        DELETE_FILE = 0x28,
        ERASE_SD = 0x29,
        SYNC = 0xFF
    };

    static constexpr int packetPayload = 20;
    static constexpr char lastPacket = 0x07;
    static constexpr char morePackets = 0x08;

    EmulatedMeter();
    ~EmulatedMeter();
    EmulatedMeter(const EmulatedMeter&) = delete;
    EmulatedMeter& operator=(const EmulatedMeter&) = delete;

    bool isOpen() const;
    // The slave side's path, for the link to open.
    QString portPath() const;

    // --- the script ---
    // Sends bytes whenever the link writes the command.
    void setReply(quint8 code, const QByteArray& reply);
    // Sends the text as 21-byte packets (20 payload bytes, padded with 0x00, and
    // a status byte: 0x07 on the last, 0x08 before), the next only after CMD_ACK.
    void setTextReply(quint8 code, const QByteArray& text);
    // Called in the emulator's thread for every command, after the fixed replies.
    void setHandler(Handler handler);
    // Adds a handler beside those already set, so that behaviours of a model
    // (its stream, its directory, ...) answer side by side; called in order.
    void addHandler(Handler handler);
    // Splits a text into the packets setTextReply sends.
    static QList<QByteArray> textPackets(const QByteArray& text);

    // --- sending ---
    // Writes bytes to the link now (chunked when chunking is on, with bytes
    // inserted when the line is noisy). Any thread. Returns the number of
    // bytes the line inserted.
    int send(const QByteArray& bytes);
    // Queues text packets that wait for ACKs, as setTextReply does.
    void sendPackets(const QList<QByteArray>& packets);

    // --- faults ---
    // Cuts every reply into random chunks of 1..maxChunk bytes, each read by
    // the link before the next follows (up to a second), a short pause between
    // them; the seed makes a failure replayable.
    void setChunking(bool on, quint32 seed = 1, int maxChunk = 7);
    // A noisy line: before each byte of every reply, with this probability,
    // one random byte more (seeded). 0 for a clean line.
    void setNoise(double rate, quint32 seed = 1);
    // Reads and records, but answers nothing. Speaking again (false) also
    // ends a silence fallen in the middle of a reply.
    void setSilent(bool silent);
    // Falls silent in the middle of a reply: of the reply to the next command
    // with this code (after `skip` such replies went out whole), only the
    // first `bytes` go out. Nothing follows them, neither the rest of the
    // reply nor any other byte or answer, until setSilent(false).
    void fallSilentInReply(quint8 code, int bytes, int skip = 0);
    // It fell silent so and has not spoken again since.
    bool hasFallenSilent() const;
    // Records but does not answer the next count commands with this code;
    // answers those after them as scripted.
    void setSilentFor(quint8 code, int count);
    // Sends random bytes (seeded).
    void sendGarbage(int count, quint32 seed);
    // Closes the master side: the link sees the line go down.
    void dropLine();

    // --- what the link sent ---
    QByteArray received() const;
    QList<Command> commands() const;
    QList<Command> commands(quint8 code) const;
    // Waits until at least count commands with this code arrived.
    bool waitForCommands(quint8 code, int count, int timeoutMs) const;
    // Waits until no byte arrived for quietMs (or timeoutMs passed).
    bool waitForQuiet(int quietMs, int timeoutMs) const;
    // True when no byte arrived for quietMs; does not wait.
    bool isQuietFor(int quietMs) const;
    void clearRecord();

    LineSettings lineSettings() const;

    // The monotonic clock the time stamps use.
    static qint64 nowNs();

private:
    void run();
    void handleInput(const QByteArray& bytes, qint64 atNs);
    void dispatch(const Command& command);
    void writeRaw(const QByteArray& bytes);
    bool awaitLinkRead();
    void sendNextPacket();
    // The part of a reply that goes out before a silence falls.
    QByteArray beforeSilence(const QByteArray& reply);

    int masterFd = -1;
    int slaveFd = -1; // kept open so the line stays up while the link reopens it
    QString slavePath;

    std::thread worker;
    std::atomic<bool> stopping { false };
    std::atomic<bool> lineDropped { false };

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    QByteArray record;
    QList<Command> commandLog;
    qint64 lastByteNs = 0;
    QByteArray pendingInput;

    QMap<quint8, QByteArray> replies;
    QMap<quint8, QList<QByteArray>> textReplies;
    QList<QByteArray> packetQueue; // text packets waiting for ACKs
    QList<Handler> handlers;
    bool silent = false;
    QMap<quint8, int> silentCounts; // commands of a code still to go unanswered
    // A silence in the middle of a reply: armed for a command code, then
    // counting the bytes still to go out, then fallen.
    int silenceCode = -1;
    int silenceSkip = 0;
    int silenceAfter = 0;
    qint64 bytesBeforeSilence = -1;
    bool fallenSilent = false;

    std::mutex writeMutex;
    bool chunking = false;
    int maxChunk = 7;
    std::mt19937 chunkRandom;
    double noiseRate = 0.0;
    std::mt19937 noiseRandom;
};

#endif
