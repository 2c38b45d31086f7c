/*
 * Decodes a block of six-byte values one record at a time. The constructor checks the block once
 * and fixes the record count. next copies each value into the scratch array, decodes it and
 * subtracts its column's offset. all collects whatever next has not yet returned.
 */
#include "protocol/SampleRecordDecoder.h"

#include "protocol/LegacyProtocol.h"

#include <cstring>
#include <utility>

SampleRecordDecoder::SampleRecordDecoder(QByteArray bytes, quint8 numCols, QList<float> offsets, bool timeColumn)
    : bytes(std::move(bytes))
    , offsets(std::move(offsets))
    , numCols(numCols)
    , timeColumn(timeColumn)
{
    // Any fault leaves records at 0, so next returns false at once. For example, a 13-byte block
    // fails here even when there are no columns.
    if (this->bytes.size() % valueBytes != 0)
        blockFault = Fault::NotWholeValues;
    else if (numCols > this->offsets.size())
        blockFault = Fault::NoOffset;
    else if (numCols == 0)
        blockFault = Fault::NoColumns;
    else
        records = (this->bytes.size() / valueBytes) / numCols;
    // One value at a time through the same 6-byte array: a block is read
    // without an allocation per value.
    scratch = QByteArray(valueBytes, '\0');
}

bool SampleRecordDecoder::next(SampleRecord& record)
{
    if (read >= records)
        return false;
    ++read;
    const auto decodeNext = [this] {
        std::memcpy(scratch.data(), bytes.constData() + position, valueBytes);
        position += valueBytes;
        return LegacyProtocol::decodeLegacyValue(scratch, 0);
    };
    const double first = decodeNext();
    record.elapsedSeconds = timeColumn ? first : 0.0;
    record.values.clear();
    record.values.reserve(numCols - 1);
    for (int column = 1; column < numCols; ++column) {
        // The subtraction is done in float and only then widened, so the values keep single
        // precision, unlike the time column.
        const float value = float(decodeNext()) - offsets.at(column);
        record.values.append(double(value));
    }
    return true;
}

QVector<SampleRecord> SampleRecordDecoder::all()
{
    QVector<SampleRecord> out;
    out.reserve(records - read);
    SampleRecord record;
    while (next(record))
        out.append(record);
    return out;
}
