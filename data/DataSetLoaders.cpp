/*
 * Fills the store with a saved data set, either a binary ".buf" file or a delimited text file, and
 * passes each record to the table as a laid-out line. loadDataSetBuffer points buff_file at the
 * set's kept file, checks the format lists, then hands off to the binary or the ASCII loader.
 * loadDelimitedDataSet resets the format lists and reads a user-chosen text file through the same
 * ASCII loader. Lines either collect in tableText or go out in batches through handOverTableLines,
 * and each loader's scope guard hands over whatever is left. buff_file and viewIndex are changed
 * under new_data_mutex.
 */
#include "data/MeterDataBuffer.h"

#include "data/BufferFileOpening.h"
#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/LoaderPacing.h"
#include "data/LoaderTable.h"
#include "data/StoreFlags.h"
#include "data/TableLineBatch.h"
#include "data/TableLineFormat.h"
#include "data/TextDataFormat.h"
#include "data/TextDataLine.h"
#include "platform/Pacing.h"
#include "protocol/LegacyProtocol.h"
#include "protocol/Settings.h"

#include <QDir>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

using namespace BufferFileFormat;

namespace {
// Absolute time column format of a loaded file: integer digits, decimals.
constexpr quint32 absoluteTimeDigits = 25;
// These go into intPos[0]/decPos[0] once the first data line shows whether the time column is
// absolute or relative.
constexpr quint32 absoluteTimeDecimals = 0;
constexpr quint32 relativeTimeDigits = 8;
constexpr quint32 relativeTimeDecimals = 3;

bool isTextType(uint type)
{
    // A type counts as text when its value is at or below Txt, so this depends on the order of
    // FileControl's type values.
    return type <= FileControl::Txt;
}
} // namespace

QList<quint32> MeterDataBuffer::loaderWidths(LoaderTable* table, quint32 timeWidth)
{
    // With no table, or a table with no columns, the list holds only the time width, so
    // emitTableLine can still lay out the time column.
    QList<quint32> widths = table ? table->columnWidths() : QList<quint32>();
    if (widths.isEmpty())
        widths.append(timeWidth);
    else
        widths[0] = timeWidth;
    if (table)
        table->setTimeWidth(timeWidth);
    return widths;
}

void MeterDataBuffer::emitTableLine(const QList<quint32>& widths, const QList<QString>& texts, TableLineBatch* batch)
{
    // Laid out here with the table's own code; the table gets the text by value.
    const QString line = TableLineFormat::tableLine(widths, texts);
    // Without a batch the line only collects in tableText. With a batch, add reports when the
    // batch is full and the collected text is then emitted.
    if (!batch)
        tableText += line;
    else if (batch->add(tableText, line))
        handOverTableLines(batch);
}

void MeterDataBuffer::handOverTableLines(TableLineBatch* batch)
{
    // A null batch is the no-printing case, so nothing is emitted.
    if (!batch || batch->isEmpty())
        return;
    emit print_table_line(tableText);
    tableText.clear();
    batch->restart();
}

QList<QString> MeterDataBuffer::readBufferFileHeaders(const QString& fileName)
{
    QList<QString> headers;
    QString path = fileName;
    int type = FileControl::Other;
    // An absolute path is used as given and typed by its name. A relative name is mapped by
    // getBufferFilePath, which also sets the type.
    if (QDir::isAbsolutePath(fileName)) {
        type = int(FileControl(fileName).getType());
    } else if (!getBufferFilePath(fileName, path, type)) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER: Unable to open buffer file to read header";
        return headers;
    }
    if (!isTextType(uint(type))) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER: Not a text file, no header lines = " << path;
        return headers;
    }
    FileControl file(path, uint(type));
    if (!file.open(QIODevice::ReadOnly)) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER: Unable to open buffer file to read header";
        return headers;
    }
    QString line;
    bool read = file.readLine(line);
    // Collects the leading header lines. Because atEnd is checked after each read, the file's last
    // line is never added, even when it is a header line.
    while (read && TextDataFormat::isHeaderLine(line)) {
        headers.append(line);
        read = file.readLine(line);
        if (file.atEnd())
            break;
    }
    file.close();
    return headers;
}

bool MeterDataBuffer::loadDataSetBuffer(const QString& fileName, LoaderTable* table, BufferFileHeader* header,
                                        uint step, bool clearFirst, bool printLines, Settings* settings)
{
    DATA_TRACE(lcTextFiles) << "STATUS/METERDATABUFFER: Preparing to load dataset buffer filename = " << fileName
                            << ", thread = " << QThread::currentThread();
    DATA_TRACE(lcTextFiles) << "STATUS/METERDATABUFFER: table thread = " << (table ? table->tableThread() : nullptr);
    // Cleared so that a stop asked for during an earlier load does not end this one.
    loadStopRequested.storeRelaxed(0);
    // Recording ends before the store fills with the set: what it holds goes to its file.
    writeRecordingAndStop();
    if (clearFirst)
        clearBuffers();
    StoreFlags::bufferingHDD = false;
    StoreFlags::loading = true;
    // On every way out: loading ends, and the write buffer holds records that
    // are already in the set's file, so no flush appends them to it again.
    struct LoadEnd
    {
        MeterDataBuffer* store;
        ~LoadEnd()
        {
            QMutexLocker lock(store->new_data_mutex);
            store->writeBufferInFile = true;
            StoreFlags::loading = false;
        }
    } loadEnd { this };

    QString path;
    int type = FileControl::Buf;
    bool opened = false;
    {
        // buff_file is shared with the GUI, so it is repointed under the mutex. The lock is
        // dropped before the long load.
        QMutexLocker lock(new_data_mutex);
        if (getBufferFilePath(fileName, path, type)) {
            // The existing FileControl is reused with a new path rather than allocated again.
            if (buff_file)
                buff_file->setFile(path, uint(type));
            else
                buff_file = new FileControl(path, uint(type));
            opened = buff_file->open(QIODevice::ReadOnly);
        }
    }
    if (!opened) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER: Unable to open buffer file while buffering";
        return false;
    }
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER/LOAD: buffFile name = " << path << ", size = " << buff_file->size()
                            << " bytes";
    // Channel c reads format entry c + 1.
    if (decPos.size() <= numChan || intPos.size() <= numChan) {
        DATA_TRACE(lcTextFiles) << "ERROR/LOAD DATASET: No decPos or intPos";
        buff_file->close();
        return false;
    }

    // Only the Buf type is read as binary. Every other type goes to the ASCII loader, which
    // refuses types that are not text.
    const bool loaded = type == FileControl::Buf ? loadBinaryBufferFile(table, header, printLines, step)
                                                 : loadASCIIBufferFile(buff_file, table, printLines, step, settings);
    buff_file->close();
    if (!loaded)
        return false;
    emit data_save_finished();
    // A file that holds only a header loads without error but returns false here, after
    // data_save_finished has been emitted.
    return getNumRecords() >= 1;
}

bool MeterDataBuffer::loadBinaryBufferFile(LoaderTable* table, BufferFileHeader* header, bool printLines, uint step)
{
    {
        QMutexLocker lock(new_data_mutex);
        viewIndex = -1;
    }
    tableText.clear();
    const QList<quint32> widths = loaderWidths(table, TableLineFormat::relativeTimeWidth);
    // A step of 0 becomes 1, so count % step never divides by zero and every record reports
    // progress.
    if (step == 0)
        step = 1;
    TableLineBatch batch(LoaderPacing::batchLines, LoaderPacing::batchMs);
    TableLineBatch* const lines = printLines ? &batch : nullptr;
    // However the load ends, the lines read reach the table.
    const auto handOverRest = qScopeGuard([&] { handOverTableLines(lines); });

    BufferFileHeader read;
    if (!buff_file || !readBinaryHeader(&read)) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFF/LOAD: No buffer file header";
        StoreFlags::loading = false;
        return false;
    }
    if (header)
        *header = read;
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER/LOAD: reading raw buff file";
    // Records are read, shown and stored with the store's channel count: a
    // file of another layout (damaged, or another meter's) is refused before
    // any of its lines reaches the table.
    bool sameLayout = false;
    {
        QMutexLocker lock(new_data_mutex);
        // BufferFileOpening expects the store's mutex to be held. checkLayout reads the header
        // again and closes buff_file on a mismatch.
        sameLayout = BufferFileOpening(*this, lcTextFiles).checkLayout("ERROR/BUFF/LOAD: ");
    }
    // Once checkLayout passes, this equals the store's numChan, between 1 and 6.
    const int channels = read.numChan;
    if (!sameLayout || !formatCovers(channels)) {
        if (sameLayout)
            DATA_TRACE(lcTextFiles) << "ERROR/BUFF/LOAD: Invalid channel count = " << channels;
        StoreFlags::loading = false;
        return false;
    }

    const qint64 record = recordBytes(channels);
    const qint64 fileSize = buff_file->size();
    qint64 position = headerBytes;
    quint64 count = 0;
    // Runs while a whole record remains. With 3 channels a record is 8 + 3 × 4 = 20 bytes, so a
    // 75-byte file gives (75 − 20) / 20 = 2 records and leaves 15 bytes, which are traced below.
    // position only counts bytes; the reads continue from wherever the header read left the file.
    for (; fileSize - position >= record; ++count, position += record) {
        qint64 msecs = 0;
        buff_file->read(msecs);
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(msecs);
        // One bad time ends the whole load with false, but the records already appended stay in
        // the store.
        if (!time.isValid()) {
            DATA_TRACE(lcTextFiles) << "ERROR/BUFF/LOAD: Time invalid = " << time;
            StoreFlags::loading = false;
            return false;
        }
        QList<QString> texts { TextDataFormat::tableTimeText(time) };
        QList<double> values;
        for (int c = 0; c < channels; ++c) {
            float value = 0.0f;
            buff_file->read(value);
            values.append(double(value));
            // Entry 0 of decPos/intPos is the time column, so channel c uses entry c + 1.
            texts.append(LegacyProtocol::formatDisplayValue(value, qint32(decPos.at(c + 1)), qint32(intPos.at(c + 1)),
                                                            maxRanges[c]));
        }
        emitTableLine(widths, texts, lines);
        appendDataPoints(time, values);
        // count starts at 0, so the first record reports too. With step 10, records 0, 10, 20 and
        // so on each report 10 and pause briefly.
        if (count % step == 0) {
            emit restartTimeout();
            emit recordsDownloaded(step);
            Pacing::sleepMs(LoaderPacing::bufferStepPause);
        }
    }
    if (position < fileSize)
        DATA_TRACE(lcTextFiles) << "STATUS/BUFF/LOAD: Incomplete last record ignored, bytes = " << fileSize - position;
    DATA_TRACE(lcTextFiles) << "STATUS/DATA_BUFFER/LOAD SET: Data Set loaded successfully len = " << count;
    return true;
}

bool MeterDataBuffer::loadASCIIBufferFile(FileControl* file, LoaderTable* table, bool printLines, uint step,
                                          Settings* settings)
{
    DATA_TRACE(lcTextFiles) << "STATUS/METERDATABUFFER: loadASCIIBufferFile(), thread = " << QThread::currentThread();
    {
        QMutexLocker lock(new_data_mutex);
        viewIndex = -1;
    }
    tableText.clear();
    QList<quint32> widths = loaderWidths(table, TableLineFormat::relativeTimeWidth);
    TableLineBatch batch(LoaderPacing::batchLines, LoaderPacing::batchMs);
    TableLineBatch* const lines = printLines ? &batch : nullptr;
    // However the load ends, the lines read reach the table.
    const auto handOverRest = qScopeGuard([&] { handOverTableLines(lines); });
    // Only text files have lines: anything else would be read for ever.
    if (!file || !file->isOpen() || !isTextType(file->getType())) {
        DATA_TRACE(lcTextFiles) << "ERROR/LOAD: Not a delimited text file = " << (file ? file->getFilePath() : QString());
        StoreFlags::loading = false;
        return false;
    }
    if (!formatCovers(numChan)) {
        DATA_TRACE(lcTextFiles) << "ERROR/LOAD DATASET: No decPos or intPos";
        StoreFlags::loading = false;
        return false;
    }
    const QChar delimiter = QLatin1Char(file->getDelimiter());
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER/LOAD: reading ASCII buff file";

    // This only sets the starting value: the first data line decides and writes the result back to
    // settings.
    bool absolute = settings ? settings->absoluteTime : false;
    bool firstLine = true;
    quint64 characters = 0;
    // A last line without its line end was cut off (a copy cut short, a
    // power cut while recording): one that cannot be read is left out.
    const bool lastLineWhole = file->endsWithLineEnd();
    const auto fail = [file] {
        file->close();
        StoreFlags::loading = false;
        return false;
    };
    while (!file->atEnd()) {
        // A stop keeps the records stored so far and counts as a successful load.
        if (loadStopRequested.loadRelaxed()) {
            DATA_TRACE(lcTextFiles) << "STATUS/LOAD: Load stopped, characters read = " << characters;
            return true;
        }
        QString line;
        if (!file->readLine(line))
            return fail();
        characters += quint64(line.size());
        if (TextDataFormat::isHeaderLine(line)) {
            // A header line that is the file's last line ends the load successfully.
            if (file->atEnd())
                return true;
            continue;
        }
        const TextDataLine read = TextDataLine::read(line, delimiter, numChan, maxRanges);
        if (!read.failure.isEmpty()) {
            // Only an unreadable last line of a file without a final line end is skipped. Any
            // other failing line aborts the load with false.
            if (file->atEnd() && !lastLineWhole) {
                DATA_TRACE(lcTextFiles) << "STATUS/LOAD: Incomplete last line ignored = \"" << line << "\", file = "
                                        << file->getFilePath();
                break;
            }
            DATA_TRACE(lcTextFiles) << read.failure;
            return fail();
        }
        // Each numeric column updates its format entry, format i − 1 going to entry i. A column
        // that is not a number keeps the earlier digits and decimals.
        for (int i = 1; i <= numChan; ++i) {
            if (read.formats.at(i - 1).number) {
                intPos[i] = read.formats.at(i - 1).digits;
                decPos[i] = read.formats.at(i - 1).decimals;
            }
        }
        const QString& timeText = read.parts.at(0);
        if (firstLine) {
            // The first data line decides what the whole file's time column is.
            firstLine = false;
            absolute = timeText.size() >= TextDataFormat::absoluteTimeMinLength;
            intPos[0] = absolute ? absoluteTimeDigits : relativeTimeDigits;
            decPos[0] = absolute ? absoluteTimeDecimals : relativeTimeDecimals;
            if (settings)
                settings->absoluteTime = absolute;
            const quint32 width = absolute ? TableLineFormat::absoluteTimeWidth : TableLineFormat::relativeTimeWidth;
            widths[0] = width;
            if (table)
                table->setTimeWidth(width);
        }

        QList<QString> texts { absolute ? TextDataFormat::absoluteTimeText(read.time)
                                        : TextDataFormat::tableTimeText(read.time) };
        texts += read.parts.mid(1);
        emitTableLine(widths, texts, lines);
        if (printLines)
            DATA_TRACE(lcTextLines) << "STATUS/LOAD_ASCII: thread = " << QThread::currentThread();
        appendDataPoints(read.time, read.values);
        // A step of 0 (a load from disk) has no progress to report.
        if (step > 0 && characters >= step) {
            emit restartTimeout();
            emit recordsDownloaded(step);
            characters -= step;
        }
    }
    DATA_TRACE(lcTextFiles) << "STATUS/DATA_BUFFER/LOAD SET: Data Set loaded successfully len = " << characters;
    return true;
}

bool MeterDataBuffer::loadDelimitedDataSet(const QString& filePath, LoaderTable* table, Settings* settings)
{
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER: Loading delimited data set, thread = " << QThread::currentThread();
    loadStopRequested.storeRelaxed(0);
    // Recording ends before the store is cleared: what it holds goes to its file.
    writeRecordingAndStop();
    clearBuffers();
    StoreFlags::bufferingHDD = false;

    // A path the user chose: used as given, its type by its name.
    FileControl file(filePath);
    if (!isTextType(file.getType())) {
        DATA_TRACE(lcTextFiles) << "ERROR/LOAD: Not a delimited text file = " << filePath;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        DATA_TRACE(lcTextFiles) << "ERROR/BUFFER: Unable to open buffer file while buffering";
        return false;
    }
    // One entry for the time column plus one per channel, with numChan clamped to 0..6. For
    // example, numChan 3 gives 4 zero entries, which the file's lines then fill.
    const int columns = qBound(0, numChan, int(maxChannels)) + 1;
    intPos = QList<quint32>();
    decPos = QList<quint32>();
    for (int i = 0; i < columns; ++i) {
        intPos.append(0);
        decPos.append(0);
    }
    {
        QMutexLocker lock(new_data_mutex);
        viewIndex = -1;
    }
    tableText.clear();
    DATA_TRACE(lcTextFiles) << "STATUS/LOAD FILE: Starting to read from hdd";
    // This is preset to true, but the ASCII loader's first data line sets it again.
    if (settings)
        settings->absoluteTime = true;

    // The first line is the column header line, whatever it holds.
    QString header;
    // The header line is read here so it is never parsed as data. If nothing can be read, the load
    // stores no records and ends on the "File is empty" path.
    file.readLine(header);
    // A step of 0 turns off progress signals; lines are always printed for a file the user chose.
    if (!loadASCIIBufferFile(&file, table, true, 0, settings)) {
        file.close();
        return false;
    }
    if (getNumRecords() <= 0) {
        DATA_TRACE(lcTextFiles) << "ERROR/LOAD_DATAFILE: File is empty";
        file.close();
        return false;
    }
    file.close();
    DATA_TRACE(lcTextFiles) << "STATUS/LOAD SET: Data Set loaded successfully, len = " << getNumRecords();
    return true;
}
