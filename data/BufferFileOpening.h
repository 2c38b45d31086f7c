#ifndef TARNWICK_DATA_BUFFERFILEOPENING_H
#define TARNWICK_DATA_BUFFERFILEOPENING_H

#include <QIODevice>
#include <QLoggingCategory>
#include <QString>

class FileControl;
class MeterDataBuffer;
struct BufferFileHeader;

// The steps before a store reads records of its buffer file (buff_file):
// open it, then read its header and check that the file has the store's
// layout, since records are read with the store's channel count (a file of
// another layout would be read as garbage). Each step traces its failure in
// the words of the site that reads the file, in that site's category. Call
// holding the store's mutex.
class BufferFileOpening
{
public:
    using TraceCategory = const QLoggingCategory& (*)();

    BufferFileOpening(MeterDataBuffer& store, TraceCategory category, QIODevice::OpenMode mode = QIODevice::ReadOnly);

    // Opens buff_file; false, traced as failure followed by detail, when the
    // store has none or it does not open.
    bool open(const char* failure, const QString& detail = QString());
    // Reads the open file's header (readBinaryHeader); false, traced as site
    // followed by "Buffer file channel count = n, store channel count = m",
    // and the file closed, when it has none or another layout.
    bool checkLayout(const char* site);
    // Both, in that order.
    bool openWithLayout(const char* openFailure, const char* site);

    // Reads the header of an open buffer file, the store's or a handle of its
    // own; false when the file is shorter than a header or a read fails.
    static bool readHeader(FileControl& file, BufferFileHeader* header);

private:
    MeterDataBuffer& store;
    TraceCategory category;
    QIODevice::OpenMode mode;
};

#endif
