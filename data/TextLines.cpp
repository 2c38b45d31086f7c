/*
 * Writes the text lines of a delimited data file and of its table. formatCovers checks that the
 * per-column decimal and integer positions reach every channel. appendTableLine writes a time,
 * then one formatted value per channel. getTableString wraps it for one sample, with t0 as the
 * origin of relative times. writeColumnHeaders writes the '#' header line.
 */
#include "data/MeterDataBuffer.h"

#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/MsecsSpan.h"
#include "data/StoreFlags.h"
#include "data/TextDataFormat.h"
#include "protocol/LegacyProtocol.h"

bool MeterDataBuffer::formatCovers(int count) const
{
    // Entry 0 is the time column, so channel c reads entry c + 1.
    return count >= 1 && count <= maxChannels && decPos.size() > count && intPos.size() > count;
}

bool MeterDataBuffer::appendTableLine(QString& out, qint64 msecs, const float* values, int count, QChar delimiter,
                                      bool absolute, qint64 originMsecs) const
{
    if (!formatCovers(count)) {
        DATA_TRACE(lcTextFiles) << "ERROR/TABLE STRING:No data points or column headers";
        return false;
    }
    if (absolute)
        TextDataFormat::appendAbsoluteTime(out, msecs);
    else
        TextDataFormat::appendRelativeTime(out, MsecsSpan::timeOfDayBetween(msecs, originMsecs));
    for (int c = 0; c < count; ++c) {
        const QString text = LegacyProtocol::formatDisplayValue(values[c], qint32(decPos.at(c + 1)),
                                                                qint32(intPos.at(c + 1)), maxRanges[c]);
        // An empty value is only traced: its delimiter is still written, so the line keeps one
        // column per channel.
        if (text.isEmpty())
            DATA_TRACE(lcTextFiles) << "ERROR/Get Table String";
        out += delimiter;
        out += text;
    }
    out += QLatin1String(TextDataFormat::dataLineEnd);
    return true;
}

QString MeterDataBuffer::getTableString(const QDateTime& time, const QList<float>& values, uint fileType,
                                        bool absolute)
{
    if (values.isEmpty()) {
        DATA_TRACE(lcTextFiles) << "ERROR/TABLE STRING:No data points or column headers";
        return QString();
    }
    if (!time.isValid())
        return QString();
    if (!formatCovers(values.size())) {
        DATA_TRACE(lcTextFiles) << "ERROR/TABLE STRING:No data points or column headers";
        return QString();
    }
    // formatCovers has already bounded the count to maxChannels, so the copy fits this array.
    float channelValues[maxChannels];
    for (int c = 0; c < values.size(); ++c)
        channelValues[c] = values.at(c);
    QString line;
    appendTableLine(line, time.toMSecsSinceEpoch(), channelValues, values.size(),
                    TextDataFormat::writeDelimiter(fileType), absolute, t0.toMSecsSinceEpoch());
    return line;
}

void MeterDataBuffer::writeColumnHeaders(FileControl* file, const QList<QString>& labels)
{
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER/SAVE: Saving column headers";
    // Only CSV and TSV files get a header; a null file or any other type returns before the flag
    // is set.
    if (!file || (file->getType() != FileControl::Csv && file->getType() != FileControl::Tsv))
        return;
    const QChar delimiter = TextDataFormat::writeDelimiter(file->getType());
    // Labels {"Time","V1"} in a TSV file give "#Time", a TAB, "V1", then the header line end.
    const QString line
        = TextDataFormat::headerMark + QStringList(labels).join(delimiter) + QLatin1String(TextDataFormat::headerLineEnd);
    file->write(line, true);
    StoreFlags::headerWritten = true;
    DATA_TRACE(lcTextFiles) << "STATUS/BUFFER/SAVE: File header written, num cols = " << labels.size();
}
