#ifndef TARNWICK_TESTS_DATA_LOADFIXTURE_H
#define TARNWICK_TESTS_DATA_LOADFIXTURE_H

#include "StoreFixture.h"

#include <QByteArray>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QtEndian>

#include <cstring>

// What the load tests share: the files they load and the lines a load hands
// over (the store's print_table_line, as a spy saw it).
namespace LoadFixture {

constexpr int loadLimitMs = 10000;

inline QByteArray bigEndian32(quint32 v)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(v, bytes.data());
    return bytes;
}

inline QByteArray bigEndian64(qint64 v)
{
    QByteArray bytes(8, '\0');
    qToBigEndian(v, bytes.data());
    return bytes;
}

inline QByteArray floatBytes(float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bigEndian32(bits);
}

// A ".buf" set: the header, then records 0 .. count - 1 one second apart,
// channel c of record i holding i + c / 4.
inline QByteArray bufferSet(int channels, int count, int headerChannels = -1)
{
    QByteArray bytes = bigEndian32(256) + bigEndian64(0) + bigEndian32(quint32(headerChannels < 0 ? channels : headerChannels))
        + bigEndian32(1);
    for (int i = 0; i < count; ++i) {
        bytes += bigEndian64(StoreFixture::start + i * 1000);
        for (int c = 0; c < channels; ++c)
            bytes += floatBytes(float(i) + c / 4.0f);
    }
    return bytes;
}

inline QString inBuffer(const QString& name)
{
    return StoreFixture::bufferFolder() + QLatin1Char('/') + name;
}

// The lines the table was handed, in order: a hand-over holds one or more, joined by '\n'.
inline QStringList handedLines(const QSignalSpy& handOvers)
{
    QStringList lines;
    for (const QList<QVariant>& args : handOvers)
        lines += args.first().toString().split(QLatin1Char('\n'));
    return lines;
}

// A file of count data lines after a header line, one a second from 00:00:00,
// channel 1 holding i / 4 and channel 2 holding -i / 2.
inline QByteArray numberedLines(int count)
{
    QByteArray bytes = "#Time,Field,Temp\r\n";
    for (int i = 0; i < count; ++i) {
        bytes += QTime(0, 0).addSecs(i).toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + ','
            + QByteArray::number(i / 4.0, 'f', 2) + ',' + QByteArray::number(-i / 2.0, 'f', 1) + "\r\n";
    }
    return bytes;
}

// The time text the table shows for line i of numberedLines.
inline QString numberedTime(int i)
{
    return QTime(0, 0).addSecs(i).toString(QStringLiteral("h:mm:ss.zzz"));
}

} // namespace LoadFixture

#endif
