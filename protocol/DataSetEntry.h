#ifndef TARNWICK_PROTOCOL_DATASETENTRY_H
#define TARNWICK_PROTOCOL_DATASETENTRY_H

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <array>

// One entry of a meter's data-set directory: a set in the meter's own memory
// or a file on its SD card. A new record is all zero; a directory decoder
// (LegacyProtocol::parseBinaryDirEntry, parseTextDirEntry) sets its fields.
struct DataSetEntry
{
    static constexpr int rangeCount = 6;
    static constexpr quint8 noFieldType = 3; // an SD-card file: name and size only

    qint32 memType = 0;      // a LegacyProtocol::headerDataType: 0 meter memory, 1 SD card
    QDateTime timestamp;     // reserved, never set
    qint16 setNumber = 0;    // data-set number (13 bits used)
    QString name;            // SD-card file name (the received Latin-1 bytes); null otherwise
    quint8 fieldType = 0;    // 0 DC, 1 AC, 2 PH; 3 no field type (every SD-card file)
    qint16 page = 0;         // first memory page of the set
    qint64 size = 0;         // meter memory: record count; SD card: bytes
    qint16 headerWord = 0;   // last two bytes of a binary entry, not interpreted
    std::array<float, rangeCount> minRanges {}; // lower range of each channel
    std::array<float, rangeCount> maxRanges {}; // upper range of each channel
    quint8 adcIndex = 0;     // ADC setting (measurement range) the set was recorded with
};

Q_DECLARE_METATYPE(DataSetEntry)

#endif
