#ifndef TARNWICK_TESTS_DIRENTRYBYTES_H
#define TARNWICK_TESTS_DIRENTRYBYTES_H

#include <QByteArray>

// A 16-byte entry of a meter-memory directory as the meter sends it. A page
// with bit 15 set marks the entry invalid. Bytes 0 to 4 and 8 are filler.
inline QByteArray directoryEntry(int setNumber, int fieldType, int page, int size, int adcIndex = 0,
                                 int headerWord = 0)
{
    QByteArray entry(16, '\x00');
    entry[0] = 'H';
    entry[5] = char((setNumber >> 10) & 0x07);
    entry[6] = char((setNumber >> 2) & 0xFF);
    entry[7] = char(((setNumber & 0x3) << 6) | ((fieldType & 0x3) << 4) | ((adcIndex & 0x7) << 1));
    entry[9] = char((page >> 12) & 0x0F);
    entry[10] = char((page >> 4) & 0xFF);
    entry[11] = char(((page & 0x0F) << 4) | ((size >> 16) & 0x0F));
    entry[12] = char((size >> 8) & 0xFF);
    entry[13] = char(size & 0xFF);
    entry[14] = char((headerWord >> 8) & 0xFF);
    entry[15] = char(headerWord & 0xFF);
    return entry;
}

#endif
