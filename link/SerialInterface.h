#ifndef TARNWICK_LINK_SERIALINTERFACE_H
#define TARNWICK_LINK_SERIALINTERFACE_H

#include "link/LinkCounters.h"
#include "link/MeterInterface.h"
#include "link/PortEnumerator.h"
#include "protocol/Properties.h"
#include "protocol/ReplyText.h"
#include "protocol/Settings.h"
#include "protocol/StreamFramer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSerialPort>
#include <QString>

class MeterDataBuffer;
class StreamFrame;

// The serial link to one meter. It owns the port, keeps the meter's command
// set, writes commands and turns the bytes that come back into records and
// signals. Lives in the worker thread; Meter calls it directly and receives
// its signals over direct connections.
//
// The data members are the link's state as Meter and the reply handlers use
// it: Meter reads fieldType, sets rezeroRequested and writes overRangeList and
// frameSize directly.
class SerialInterface : public MeterInterface
{
    Q_OBJECT
public:
    // What the next reply is; every request sets it before it writes.
    enum ReadState {
        READ_SET_ACK = 0,
        READ_IDLE = 1,
        READ_DETECT = 2,
        READ_ADC_SETTINGS = 3,
        READ_PROPERTIES = 4,
        READ_DIRECTORY = 5,
        READ_SD_DIRECTORY = 6,
        READ_DATASET = 7,
        READ_SD_FILE = 8,
        READ_SETTINGS = 9,
        READ_STREAM = 10,
        READ_DELETE_SET = 11,
        READ_DELETE_FILE = 12,
        READ_ERASE = 13,
        READ_ERASE_SD = 14,
        READ_SET_TIME = 15,
        READ_SET_DATE = 16
    };
    Q_ENUM(ReadState)

    explicit SerialInterface(QObject* parent = nullptr);
    ~SerialInterface() override;

    // Set-up of a connected meter's link; does not open the port.
    void init(QString portName, MeterDataBuffer* buffer);
    void setNumChan(int n);
    void setPortName(QString name);
    void closePort();

    // The only writer: writes the first len bytes of data and waits for them.
    void sendData(QByteArray data, int len);

    // Requests. Each sets the reply state before it writes its command.
    void getSettings();
    void getAdcSettings();
    void setStreamPeriod(int code);
    void setAdcSetting(int index);
    void setMeterTime();
    void setMeterDate();
    // Starts a stream; with a period other than 0 the link asks for every
    // next sample itself.
    void startStreaming(QString portName, float period);
    void stopStreaming();
    void stop();
    void terminateDownload();

    // Stored data sets. Each request drops what the meter sent before it
    // and only then sets its reply state and writes its command.
    // One memory set: its first page and its record count, as its directory
    // entry gives them; false, nothing sent, for values the command cannot carry.
    bool downloadDataSet(qint64 page, qint64 size);
    // One SD-card file of size bytes, its name sent back as the bytes the
    // directory carried (Latin-1); false, nothing sent, for an empty name or
    // one with a control byte.
    bool downloadFile(QString name, qint64 size);
    // Does not open the port; refuses what downloadDataSet refuses.
    void deleteDataSet(int page, int size);
    void deleteFile(QString name);
    // Erase the meter's memory / delete every SD-card file.
    void deleteAll();
    void deleteAllSD();
    // Traces the SD error code that follows the last 0x07 of the bytes.
    static void parseSDReadError(const QByteArray& bytes);

    // The directory text or entries while a directory is read, else null.
    QByteArray getDirectoryBuffer() const;
    static void resetDecPosList();

    // Size of a text packet of the property, settings and ADC-settings replies.
    static constexpr int textPacketSize = 21;
    // Size of one value group of a stream frame or data-set record.
    static constexpr int valueGroupBytes = 6;
    // The link kind a serial meter reports (CommProtocol's serial link).
    static constexpr qint32 commSerial = 0;

public slots:
    // Scans the candidate ports for a meter; reports the first that answers.
    void detect();
    void getProperties();
    // Asks a streaming meter for its next sample, 25 ms after the last frame.
    void requestNextSample();
    void onBytesWritten(qint64 bytes);
    // The answer to a port error code. Not connected to the port: the port
    // reports a time-out for every wait of the link that ends without bytes.
    void errorHandler(QSerialPort::SerialPortError error);
    // The meter-memory and SD-card directories.
    void getDirectory();
    void getSDDirectory();
    void detect_init();
    void readData();

signals:
    void serialMeterDetected(int commProto, QByteArray commInfo);
    void serialPropRcvd(Properties serial_properties);
    void adcSettRecv(QList<QString> propList);
    void connectionLost();
    void directoryComplete(int len);
    void suspendComplete();
    void newPeakReceived(QList<double> newData, bool fromMeter);
    void deleteComplete();
    void fileDownloadComplete(qlonglong num_downloaded);
    void readyDataSample();
    void settingsReceived(Settings new_settings);
    void recordsDownloaded(uint numParsed);
    void overRangeChanged(QList<quint32> decPosList);
    void downloadError();
    void dirSizeRcvd(uint len, QString label);
    void readyStop();
    void setTimeComplete(bool success);
    void setDateComplete(bool success);
    void restartTimeout();
    // A set command acknowledged by a meter without a settings reply.
    void setAcknowledged();

public:
    QSerialPort* port = nullptr;
    MeterDataBuffer* dataBuffer = nullptr; // not owned
    QList<PortCandidate> portList;         // candidate ports of the last scan
    int frameSize = 0;
    int fieldType = -1;                    // 0 DC, 1 AC, 2 PH, -1 unknown
    QList<float> zeroOffsets;
    bool rezeroRequested = false;
    // The meter answers a settings request; one without ("NO_SETTINGS") has
    // nothing to read back after a set command.
    bool settingsReply = true;
    QString description = QStringLiteral("default");
    int lastSampleIndex = 0;
    QList<float> overRangeList;
    int recordsToDownload = 0;
    int fileSize = 0;

    // Command templates: six copies of one byte each. Commands with arguments
    // are built on a copy; the templates never change.
    QByteArray CMD_SET;
    QByteArray CMD_ERASE;
    QByteArray CMD_ERASE_SD;
    QByteArray CMD_DELETE_SET;
    QByteArray CMD_DELETE_FILE;
    QByteArray CMD_GET_DATASET;
    QByteArray CMD_GET_FILE;
    QByteArray CMD_GET_ADC;
    QByteArray CMD_GET_PROP;
    QByteArray CMD_GET_SETT;
    QByteArray CMD_NEXT_SAMPLE;
    QByteArray CMD_ACK;
    QByteArray CMD_SYNC;
    QByteArray CMD_STREAM;
    QByteArray CMD_GETDIR;
    QByteArray CMD_GET_SD_DIR;
    QByteArray CMD_STOP;
    QByteArray CMD_SET_CLOCK;

    int serialNumChan = 0;   // six-byte value groups per sample: one leading group plus one per channel
    QByteArray byteBuffer;   // partial reply units, directory bytes, SD directory text
    QByteArray lastCommand;
    int readState = READ_IDLE;
    bool chunkPending = false;
    float streamPeriod = 0.0f;
    int dirEntryCount = 0;
    uint progressStep = 0;
    uint progressBytes = 0;

    // What the link made of the stream so far.
    LinkCounters counters;

    // The acknowledgement byte the meter sends back (the first byte of CMD_ACK),
    // the same byte that marks a text packet with more to follow.
    static constexpr char ackByte = ReplyText::nextPacket;

private:
    void setUpPort();
    // Opens the port when it is closed; on failure falls back to idle and stops.
    bool openOrGiveUp();
    void send(const QByteArray& command);
    // Waits until nothing is left to write, at most the given time; returns at
    // once when the bytes are already out. False when they did not go out.
    bool waitWritten(int milliseconds);
    // The wait after a stop command: its write, then the line falling quiet,
    // together no longer than the command's wait.
    void settleAfterStop();
    // Reads and drops what the meter still sends until no byte came for a few
    // frame times and no stream frame is under way, at most limitMs.
    void letLineFallQuiet(int limitMs);
    // While frames may follow: cuts the bytes as frames and drops them; true
    // while a frame is under way.
    bool dropLateFrames(const QByteArray& bytes);
    int streamFrameSize() const;
    // Waits up to ms for bytes from the meter and reads them into the port's
    // buffer without handing them on; false when none came.
    bool waitForInput(int ms);
    // The receive buffer and everything that came in meanwhile, taken out
    // without being handed on.
    QByteArray takeArrivedBytes();
    // Empties the receive buffers of a new text reply.
    void clearTextReply();
    // Drops what the port holds and the driver queued, and lets the port read
    // on: one whose capped buffer filled up stops reading until it is read.
    void dropPortBytes(QSerialPort::Directions directions);
    // Drops what arrived before a command and sets the state its reply is read in.
    void expectReply(int state);
    // The read wait before an erase command: up to its time for bytes, which
    // are dropped together with what follows them until the line is quiet.
    void dropArrivalsBeforeErase();
    void requestErase(const QByteArray& command, int state);
    // The common steps of the two directory requests, from the stop on.
    void requestDirectory(int state, const QByteArray& command, unsigned long pauseMs, int afterWait);
    QByteArray buildCommand(const QByteArray& tmpl, quint8 b1, quint8 b2, quint8 b3, quint8 b4, quint8 b5) const;

    // Reassembly: turns one chunk as the port delivered it into the units of
    // the current state.
    void reassemble(const QByteArray& chunk);
    // Appends the chunk and hands on every whole unit of frameSize bytes.
    void splitUnits(const QByteArray& chunk);
    void reassembleTextPackets(const QByteArray& chunk);
    void reassembleStream(const QByteArray& chunk);
    // Hands on every frame the framer cuts from the front of byteBuffer; a
    // unit that is no frame starts a resynchronisation.
    void cutStreamFrames();
    // After a garbled reply was dropped whole: asks for the next sample, whose
    // reply starts with a whole frame.
    void resyncStream(qint64 dropped);
    // The pause before the next-sample request; arrivedMeanwhile, when given,
    // receives what the meter sent before the request went out.
    void askForNextSample(QByteArray* arrivedMeanwhile);
    void countDropped(qint64 count);
    void reassembleDataSet(const QByteArray& chunk);
    void acknowledgeSet(const QByteArray& chunk);

    // The reply dispatcher: one reassembled unit for the current state.
    void parseReply(const QByteArray& unit);

    // Text packets of the property, ADC-settings and settings replies.
    void parsePropertyPacket(const QByteArray& unit);
    void parseAdcSettingsPacket(const QByteArray& unit);
    void parseSettingsPacket(const QByteArray& unit);
    // Asks the meter for its next text packet.
    void acknowledgePacket();

    // The port scan: one candidate, the answer's collection and its reading.
    void tryPort(const QString& name, int number);
    void awaitDetectAnswer();
    void readDetectChunk(const QByteArray& chunk);
    void parseDetectAnswer(const QByteArray& text);

    // True (and the meter told to stop) when the status byte reports a range
    // changed at the meter.
    bool checkAdcChange(quint8 status);
    void parseStreamSample(const QByteArray& frame);
    // The two kinds of frame once the frame is known to be whole and valid.
    void parsePeakFrame(const StreamFrame& frame, const QDateTime& sampleTime);
    void parseDataFrame(const StreamFrame& frame);
    qint32 appendSample(const QByteArray& groups);
    // Decimal positions of a decoded data frame; true when one changed.
    bool updateDecimalPositions(const QList<quint32>& decimals);
    void takeZeroOffsets();
    void parseDirectoryChunk(const QByteArray& chunk);
    void parseSDDirectoryChunk(const QByteArray& chunk);
    void parseDataSetChunk(const QByteArray& record);
    void processSDDataSetChunk(const QByteArray& chunk);

    // Set while the link reads bytes only to drop or inspect them: readData
    // then leaves them to the reader.
    bool holdingReads = false;
    // From a stream's start until a request reads a reply of its own, what
    // arrives may be the stream's frames: one still on its way at the stop,
    // or the late answer to the last request.
    bool framesMayFollow = false;
    // Cuts the stream's frames from byteBuffer.
    StreamFramer framer { byteBuffer };
};

#endif
