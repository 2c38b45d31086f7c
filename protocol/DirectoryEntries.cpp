#include "protocol/DataSetEntry.h"
#include "protocol/LegacyProtocol.h"
#include "protocol/ProtocolTrace.h"

namespace LegacyProtocol {

namespace {
constexpr int binaryEntrySize = 16;

quint32 byteAt(const QByteArray& bytes, int i)
{
    return quint8(bytes.at(i));
}
} // namespace

bool parseBinaryDirEntry(DataSetEntry& entry, const QByteArray& bytes)
{
    if (bytes.size() < binaryEntrySize) {
        PROTOCOL_TRACE(lcProtocol) << "ERROR/DOWNLOAD: Incomplete header";
        return false;
    }
    // Bytes 0 to 4 and 8 carry nothing this decoder uses.
    const quint32 b5 = byteAt(bytes, 5), b6 = byteAt(bytes, 6), b7 = byteAt(bytes, 7);
    const quint32 b9 = byteAt(bytes, 9), b10 = byteAt(bytes, 10), b11 = byteAt(bytes, 11);

    entry.memType = HEADER_BINARY;
    entry.fieldType = quint8((b7 >> 4) & 0x3);
    entry.setNumber = qint16((b5 & 0x7) * 1024 + b6 * 4 + (b7 >> 6));
    const quint16 page = quint16((b9 & 0xF) * 4096 + b10 * 16 + (b11 >> 4));
    entry.page = qint16(page);
    entry.size = qint64((b11 & 0xF) * 65536 + byteAt(bytes, 12) * 256 + byteAt(bytes, 13));
    entry.adcIndex = quint8((b7 >> 1) & 0x7);
    entry.headerWord = qint16(quint16(byteAt(bytes, 14) * 256 + byteAt(bytes, 15)));

    // Page bit 15 marks an entry the meter no longer holds.
    if (page & 0x8000) {
        PROTOCOL_TRACE(lcProtocol) << "ERROR/ADD_DIR: Data Set Number = " << entry.setNumber
                                   << ", page number = " << entry.page << ", size = " << entry.size;
        return false;
    }
    return true;
}

bool parseTextDirEntry(DataSetEntry& entry, const QByteArray& bytes)
{
    const QList<QByteArray> parts = bytes.split(',');
    QByteArray name = parts.first();
    const int zero = name.indexOf('\0');
    if (zero >= 0)
        name.truncate(zero);
    entry.name = QString::fromLatin1(name);

    // Only the leading digits count: a line end, blank or 0x00 after them
    // must not change the size, and a long run of digits must not wrap.
    qint64 size = 0;
    if (parts.size() > 1) {
        for (const char c : parts.at(1)) {
            if (c < '0' || c > '9')
                break;
            size = size * 10 + (c - '0');
            if (size > maxDirEntrySize) {
                size = maxDirEntrySize;
                break;
            }
        }
    }
    entry.size = size;
    entry.memType = HEADER_ASCII;
    entry.fieldType = DataSetEntry::noFieldType;
    return true;
}

} // namespace LegacyProtocol
