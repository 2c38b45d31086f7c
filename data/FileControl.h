#ifndef TARNWICK_DATA_FILECONTROL_H
#define TARNWICK_DATA_FILECONTROL_H

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QTextStream>

#include <memory>

// One file on disk with the stream that suits its type: binary buffer files
// (type 3) go through a big-endian QDataStream, text files are read through a
// QTextStream and written in its encoding. Keeps a running count of what its
// users asked to count, which they take as the length of what they wrote.
// The first text write that does not reach the file whole is remembered with
// the system's reason; nothing is written after it. A file opened for saving
// replaces the file at its path only when committed whole. Used by one thread
// at a time.
class FileControl
{
public:
    // File types; the delimiter of each is delimiterForType.
    enum : uint { Csv = 0, Tsv = 1, Txt = 2, Buf = 3, Other = 4 };

    FileControl(const QString& path, uint type);
    // The type is the first of ".csv", ".tsv", ".txt", ".buf" found anywhere
    // in the path (case-sensitive); none gives Other.
    explicit FileControl(const QString& path);
    ~FileControl();

    FileControl(const FileControl&) = delete;
    FileControl& operator=(const FileControl&) = delete;

    QString getFilePath() const { return filePath; }
    uint getType() const { return type; }
    char getDelimiter() const { return delimiter; }
    bool isOpen() const { return opened; }
    qint64 getByteCount() const { return byteCount; }
    static char delimiterForType(uint type);

    // A plain file exists at the path (a folder does not count).
    bool exists() const;
    qint64 size() const;
    // The file's last byte ends a line (LF or CR): its last line is whole.
    bool endsWithLineEnd() const;

    bool open(QIODevice::OpenMode mode);
    // Opens the file for writing as a save (QSaveFile): what is written goes
    // to a file of its own until commit gives it the path, so the file there
    // stays whole whatever happens to the save. A device or pipe at the path
    // is written to directly.
    bool openForSave();
    bool isSaving() const { return saving; }
    // Ends a save: the file written takes the path when every write reached
    // it; otherwise it is dropped and the file at the path left as it was.
    bool commit();
    // A save that is closed without commit is dropped.
    void close();
    void setFile(const QString& path, uint type);
    bool reopen(const QString& path, uint type, QIODevice::OpenMode mode);
    bool remove();

    void rewind();
    // Positions are 64-bit and never pass the end of a binary file.
    void seek(qint64 pos);
    void skip(qint64 bytes);
    void restorePosition();
    // Moves to the end of the file and returns the position there (its size).
    qint64 seekToEnd();
    void resetByteCount() { byteCount = 0; }
    // Current position of the file (binary, other) or of the text stream.
    qint64 pos() const;

    // Text in the file's encoding; true when every byte reached the file
    // (as far as its buffer: flush says whether they reached the disk).
    bool write(const QString& text, bool count);
    bool write(char c, bool count);
    bool write(const QByteArray& data, bool count);
    void write(qint32 v, bool count);
    void write(qint64 v, bool count);
    void write(const QList<float>& values, bool count);
    // Already encoded binary data (a whole block of records) in one call.
    // Counted like the other binary writes; true when every byte reached the file.
    bool writeBlock(const char* bytes, qint64 length, bool count);
    // Bytes written to an open text file as they are, after the text already
    // written (no decoding, so a copy of another file stays byte for byte).
    // Counted by their length; true when every byte reached the file.
    bool writeRaw(const QByteArray& data, bool count);
    // Up to maxBytes of an open binary file from the current position, in one
    // read; the number of bytes read (0 at the end, -1 when not readable).
    qint64 readRaw(char* into, qint64 maxBytes);
    // Pushes buffered text and bytes to the file; false when that fails, or
    // when any text written since the file was opened did not reach it.
    bool flush();
    // The system's reason for the first write or flush since the file was
    // opened that failed; empty while none did.
    QString writeError() const { return failure; }
    // Cuts a binary file to the given size (drops a partly written block).
    bool truncate(qint64 newSize);
    // Cuts a text file back to the end of its last whole line at or after
    // byte from, so that a line torn by a failed write is not left in it.
    bool cutTornLine(qint64 from);

    bool read(qint32& v);
    bool read(char& v);
    bool read(qint64& v);
    bool read(QDateTime& v);
    bool read(float& v);
    bool readLine(QString& line);
    bool readFloats(int count, QList<float>& values);
    // Raw bytes of a binary file from the given position on, without moving
    // through the data stream: how many were read, 0 at the end, -1 when the
    // file is not an open binary file.
    qint64 readBlockAt(qint64 position, char* bytes, qint64 length);
    bool atEnd() const;

private:
    static uint typeForPath(const QString& path);
    void setType(uint newType);
    // Closes the QFile after pushing out what the text stream still holds.
    void closeFile();
    // The file written: the save's while one is open, else the file itself.
    QFileDevice& device() { return saveFile ? static_cast<QFileDevice&>(*saveFile) : file; }
    const QFileDevice& device() const { return saveFile ? static_cast<const QFileDevice&>(*saveFile) : file; }
    void attachStreams(QFileDevice* to);
    // Encoded text to the file; remembers the first failure.
    bool writeEncoded(const QString& text);
    // Remembers why the last write or flush failed, unless a failure is known.
    void noteFailure();
    bool binaryReadable() const { return type == Buf && opened; }
    // One value from the data stream; the output is left alone when false.
    template <typename T>
    bool readValue(T& v)
    {
        if (!binaryReadable())
            return false;
        T value {};
        dataStream >> value;
        v = value;
        return true;
    }

    uint type = Other;
    char delimiter = ' ';
    QDataStream dataStream;
    QTextStream textStream;
    QString filePath;
    QFile file;
    std::unique_ptr<QSaveFile> saveFile;
    bool saving = false;
    bool opened = false;
    qint64 byteCount = 0;
    QString failure;
};

#endif
