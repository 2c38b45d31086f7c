/*
 * Runs the pseudo-terminal meter. The constructor opens a raw pty pair and starts a worker thread
 * that polls the master side. Each read goes through handleInput, which records the bytes and
 * their time, cuts them into commands and hands each one to dispatch, which answers from the
 * script. mutex guards the record, the script and the silence state, while writeMutex serialises
 * send so that chunking, noise and their generators have one writer at a time. Every reply passes
 * through beforeSilence, then noise insertion and chunking, then writeRaw; test threads read the
 * record and wait on the condition variable changed.
 */
#include "support/EmulatedMeter.h"

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Commands followed by a file name and one 0x00 byte.
bool carriesName(quint8 code)
{
    return code == EmulatedMeter::GET_FILE || code == EmulatedMeter::DELETE_FILE;
}

// A command is at least 6 bytes; GET_FILE and DELETE_FILE follow those with a name and a 0x00.
constexpr int commandSize = 6;
constexpr int pollIntervalMs = 5;
constexpr int chunkPauseUs = 2000;
// How long a chunk may wait for the link to read the one before it.
constexpr int chunkReadWaitMs = 1000;
} // namespace

EmulatedMeter::EmulatedMeter()
{
    struct termios raw;
    ::memset(&raw, 0, sizeof raw);
    cfmakeraw(&raw);
    char name[256] = {};
    // On failure both fds are -1, no worker starts, isOpen is false and portPath stays empty.
    if (::openpty(&masterFd, &slaveFd, name, &raw, nullptr) != 0) {
        masterFd = slaveFd = -1;
        return;
    }
    slavePath = QString::fromLocal8Bit(name);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    // The worker starts last, once masterFd and the path are set, since run reads masterFd.
    worker = std::thread([this] { run(); });
}

EmulatedMeter::~EmulatedMeter()
{
    // run notices this within one 5 ms poll; joining before the fds are closed keeps the worker
    // from reading a closed descriptor.
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
}

bool EmulatedMeter::isOpen() const
{
    return masterFd >= 0 && !lineDropped;
}

QString EmulatedMeter::portPath() const
{
    return slavePath;
}

qint64 EmulatedMeter::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void EmulatedMeter::run()
{
    char buffer[4096];
    while (!stopping && !lineDropped) {
        struct pollfd pfd = { masterFd, POLLIN, 0 };
        // The 5 ms timeout lets the loop check stopping and lineDropped even while no byte
        // arrives.
        const int ready = ::poll(&pfd, 1, pollIntervalMs);
        if (ready <= 0 || !(pfd.revents & POLLIN))
            continue;
        const ssize_t n = ::read(masterFd, buffer, sizeof buffer);
        if (n > 0)
            handleInput(QByteArray(buffer, int(n)), nowNs());
    }
}

void EmulatedMeter::handleInput(const QByteArray& bytes, qint64 atNs)
{
    QList<Command> complete;
    {
        std::lock_guard<std::mutex> lock(mutex);
        record.append(bytes);
        lastByteNs = atNs;
        pendingInput.append(bytes);
        // pendingInput keeps a partial command between reads, and one read may hold several
        // commands. Example: GET_FILE plus "A.TXT" and 0x00 is 12 bytes; if a read brings only 8,
        // no 0x00 is found past byte 6, the loop breaks, and the command completes on a later
        // read.
        while (pendingInput.size() >= commandSize) {
            const quint8 code = quint8(pendingInput.at(0));
            int length = commandSize;
            if (carriesName(code)) {
                // The search starts after the six command bytes, so a 0x00 among them does not end
                // the name.
                const int end = pendingInput.indexOf('\0', commandSize);
                if (end < 0)
                    break;
                length = end + 1;
            }
            Command command;
            command.code = code;
            command.bytes = pendingInput.left(length);
            if (carriesName(code))
                command.name = command.bytes.mid(commandSize, length - commandSize - 1);
            // Every command cut from one read shares that read's time stamp.
            command.atNs = atNs;
            pendingInput.remove(0, length);
            commandLog.append(command);
            complete.append(command);
        }
    }
    // Notified once the lock is released; waiters then find the new commands already in
    // commandLog.
    changed.notify_all();
    // Dispatch runs without the lock because send takes mutex again through beforeSilence, and
    // std::mutex would deadlock on a second lock from the same thread.
    for (const Command& command : complete)
        dispatch(command);
}

void EmulatedMeter::dispatch(const Command& command)
{
    QByteArray fixed;
    QList<QByteArray> packets;
    QList<Handler> scripts;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // While silent, handleInput still records every byte, but nothing is answered, not even an
        // ACK advancing the packet queue.
        if (silent)
            return;
        // operator[] inserts a zero count for codes never set, so those commands are answered.
        int& unanswered = silentCounts[command.code];
        if (unanswered > 0) {
            --unanswered;
            return;
        }
        // The first silenceSkip commands with the armed code pass untouched; the next one sets the
        // byte budget and disarms, so its reply, and anything sent after it, is cut by
        // beforeSilence.
        if (command.code == silenceCode) {
            if (silenceSkip > 0) {
                --silenceSkip;
            } else {
                bytesBeforeSilence = silenceAfter;
                silenceCode = -1;
            }
        }
        // Copies are taken under the lock so that sending and the handlers run without it and may
        // call send or the setters.
        fixed = replies.value(command.code);
        packets = textReplies.value(command.code);
        scripts = handlers;
    }
    // An ACK releases the next queued text packet before any reply scripted for ACK itself.
    if (command.code == ACK)
        sendNextPacket();
    if (!fixed.isEmpty())
        send(fixed);
    if (!packets.isEmpty())
        sendPackets(packets);
    for (const Handler& script : scripts)
        script(command);
}

void EmulatedMeter::setReply(quint8 code, const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(mutex);
    replies.insert(code, reply);
}

void EmulatedMeter::setTextReply(quint8 code, const QByteArray& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    textReplies.insert(code, textPackets(text));
}

void EmulatedMeter::setHandler(Handler newHandler)
{
    std::lock_guard<std::mutex> lock(mutex);
    handlers.clear();
    if (newHandler)
        handlers.append(std::move(newHandler));
}

void EmulatedMeter::addHandler(Handler newHandler)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (newHandler)
        handlers.append(std::move(newHandler));
}

QList<QByteArray> EmulatedMeter::textPackets(const QByteArray& text)
{
    QList<QByteArray> packets;
    // Example: 45 bytes give packets at offsets 0, 20 and 40; the last holds 5 bytes, 15 zeros and
    // 0x07, and the first two end in 0x08. Empty text still yields one all-zero packet marked
    // last, because of the isEmpty() condition.
    for (int at = 0; at < text.size() || packets.isEmpty(); at += packetPayload) {
        QByteArray packet = text.mid(at, packetPayload);
        packet.append(QByteArray(packetPayload - packet.size(), '\0'));
        const bool last = at + packetPayload >= text.size();
        packet.append(last ? lastPacket : morePackets);
        packets.append(packet);
    }
    return packets;
}

void EmulatedMeter::sendPackets(const QList<QByteArray>& packets)
{
    if (packets.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A new text reply replaces any packets still waiting for ACKs; its first packet goes out
        // at once.
        packetQueue = packets;
    }
    sendNextPacket();
}

void EmulatedMeter::sendNextPacket()
{
    QByteArray packet;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (packetQueue.isEmpty())
            return;
        packet = packetQueue.takeFirst();
    }
    send(packet);
}

QByteArray EmulatedMeter::beforeSilence(const QByteArray& reply)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (fallenSilent)
        return QByteArray();
    // -1 means no silence is pending, so the reply goes out whole.
    if (bytesBeforeSilence < 0)
        return reply;
    // Example: with a budget of 10, a 4-byte reply goes out whole and leaves 6, and a following
    // 8-byte reply is cut to 6 as the silence falls. A reply exactly as long as the budget is sent
    // whole yet still makes the meter fall silent.
    if (reply.size() < bytesBeforeSilence) {
        bytesBeforeSilence -= reply.size();
        return reply;
    }
    const QByteArray part = reply.left(int(bytesBeforeSilence));
    bytesBeforeSilence = -1;
    fallenSilent = true;
    silent = true;
    return part;
}

int EmulatedMeter::send(const QByteArray& whole)
{
    // Holding writeMutex for the whole reply keeps the chunks of replies from different threads
    // from interleaving; beforeSilence locks mutex inside it, and the two are always taken in this
    // order.
    std::lock_guard<std::mutex> lock(writeMutex);
    const QByteArray reply = beforeSilence(whole);
    QByteArray bytes = reply;
    int inserted = 0;
    // Noise is added after the silence cut, so the byte budget counts reply bytes only.
    if (noiseRate > 0.0) {
        std::bernoulli_distribution insert(noiseRate);
        std::uniform_int_distribution<int> anyByte(0, 255);
        bytes.clear();
        for (char byte : reply) {
            // At most one random byte goes before each reply byte; a rate of 1 doubles the reply.
            if (insert(noiseRandom)) {
                bytes.append(char(anyByte(noiseRandom)));
                ++inserted;
            }
            bytes.append(byte);
        }
    }
    if (!chunking) {
        writeRaw(bytes);
        return inserted;
    }
    // Chunk sizes come from the seeded generator, so the same seed and reply repeat the same cuts.
    std::uniform_int_distribution<int> size(1, maxChunk);
    // A link that stopped reading makes the rest of the reply go out paced only.
    bool linkReads = true;
    for (int at = 0; at < bytes.size();) {
        const int n = qMin(size(chunkRandom), bytes.size() - at);
        writeRaw(bytes.mid(at, n));
        at += n;
        if (at < bytes.size()) {
            // After one wait times out, the rest of the reply uses only the fixed pause, so a
            // stalled reader costs at most one second per reply.
            if (linkReads)
                linkReads = awaitLinkRead();
            ::usleep(chunkPauseUs);
        }
    }
    return inserted;
}

bool EmulatedMeter::awaitLinkRead()
{
    // A busy machine would otherwise let the pty join the chunks into one read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(chunkReadWaitMs);
    int pending = 0;
    // FIONREAD on the slave counts bytes written but not yet read by the link; the loop polls
    // every 0.2 ms until none remain. A closed slave or an ioctl failure counts as read.
    while (slaveFd >= 0 && ::ioctl(slaveFd, FIONREAD, &pending) == 0 && pending > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(200);
    }
    return true;
}

void EmulatedMeter::writeRaw(const QByteArray& bytes)
{
    // After dropLine nothing more is written.
    if (!isOpen())
        return;
    int at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(masterFd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n > 0) {
            at += int(n);
        } else {
            // A failed or zero write, such as a full buffer on the non-blocking fd, waits up to a
            // second for room; if none comes, the remaining bytes are dropped.
            struct pollfd pfd = { masterFd, POLLOUT, 0 };
            if (::poll(&pfd, 1, 1000) <= 0)
                return;
        }
    }
}

void EmulatedMeter::setChunking(bool on, quint32 seed, int newMaxChunk)
{
    std::lock_guard<std::mutex> lock(writeMutex);
    chunking = on;
    // A floor of 1 keeps the range of the chunk-size distribution valid.
    maxChunk = qMax(1, newMaxChunk);
    chunkRandom.seed(seed);
}

void EmulatedMeter::setNoise(double rate, quint32 seed)
{
    std::lock_guard<std::mutex> lock(writeMutex);
    // Clamped to a valid probability for the bernoulli distribution.
    noiseRate = qBound(0.0, rate, 1.0);
    noiseRandom.seed(seed);
}

void EmulatedMeter::setSilent(bool on)
{
    std::lock_guard<std::mutex> lock(mutex);
    silent = on;
    // Speaking again clears a silence that has fallen, but a silenceCode still armed stays armed.
    if (!on) {
        fallenSilent = false;
        bytesBeforeSilence = -1;
    }
}

void EmulatedMeter::fallSilentInReply(quint8 code, int bytes, int skip)
{
    std::lock_guard<std::mutex> lock(mutex);
    silenceCode = code;
    silenceSkip = qMax(0, skip);
    silenceAfter = qMax(0, bytes);
    // The budget is reset; the cut starts only when the armed command arrives.
    bytesBeforeSilence = -1;
}

bool EmulatedMeter::hasFallenSilent() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return fallenSilent;
}

void EmulatedMeter::setSilentFor(quint8 code, int count)
{
    std::lock_guard<std::mutex> lock(mutex);
    silentCounts[code] = qMax(0, count);
}

void EmulatedMeter::sendGarbage(int count, quint32 seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray garbage;
    for (int i = 0; i < count; ++i)
        garbage.append(char(byte(random)));
    // Garbage goes through send, so chunking, noise and silence apply to it too.
    send(garbage);
}

void EmulatedMeter::dropLine()
{
    // Set before joining, so that run's loop ends and isOpen turns false at once, which stops
    // writes from other threads.
    lineDropped = true;
    if (worker.joinable())
        worker.join();
    if (masterFd >= 0) {
        ::close(masterFd);
        // -1 marks the descriptor closed, so the destructor does not close it again.
        masterFd = -1;
    }
    if (slaveFd >= 0) {
        ::close(slaveFd);
        slaveFd = -1;
    }
}

QByteArray EmulatedMeter::received() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return record;
}

QList<EmulatedMeter::Command> EmulatedMeter::commands() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return commandLog;
}

QList<EmulatedMeter::Command> EmulatedMeter::commands(quint8 code) const
{
    QList<Command> matching;
    // Filters a copy taken under the lock, so the lock is not held during the loop.
    for (const Command& command : commands()) {
        if (command.code == code)
            matching.append(command);
    }
    return matching;
}

bool EmulatedMeter::waitForCommands(quint8 code, int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate runs under the lock; handleInput's notify wakes it after each read, and the
    // timeout bounds the wait.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int seen = 0;
        for (const Command& command : commandLog)
            seen += command.code == code ? 1 : 0;
        return seen >= count;
    });
}

bool EmulatedMeter::waitForQuiet(int quietMs, int timeoutMs) const
{
    // Polls rather than waiting on changed, since quiet is the absence of notifications.
    const qint64 deadline = nowNs() + qint64(timeoutMs) * 1000000;
    while (nowNs() < deadline) {
        if (isQuietFor(quietMs))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollIntervalMs));
    }
    return false;
}

bool EmulatedMeter::isQuietFor(int quietMs) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // lastByteNs starts at 0, so before the first byte arrives the line counts as quiet.
    return nowNs() - lastByteNs >= qint64(quietMs) * 1000000;
}

void EmulatedMeter::clearRecord()
{
    std::lock_guard<std::mutex> lock(mutex);
    record.clear();
    commandLog.clear();
    // pendingInput is cleared too, so a half-received command cannot complete with bytes that
    // arrive after the clear; lastByteNs is kept.
    pendingInput.clear();
}

EmulatedMeter::LineSettings EmulatedMeter::lineSettings() const
{
    LineSettings line;
    struct termios tio;
    // Without a slave fd, or when tcgetattr fails, every field keeps its default: speeds 0 and
    // flags false.
    if (slaveFd < 0 || ::tcgetattr(slaveFd, &tio) != 0)
        return line;
    line.inputSpeed = cfgetispeed(&tio);
    line.outputSpeed = cfgetospeed(&tio);
    line.eightDataBits = (tio.c_cflag & CSIZE) == CS8;
    line.parity = tio.c_cflag & PARENB;
    line.twoStopBits = tio.c_cflag & CSTOPB;
    line.hardwareFlowControl = tio.c_cflag & CRTSCTS;
    line.softwareFlowControl = tio.c_iflag & (IXON | IXOFF);
    return line;
}
