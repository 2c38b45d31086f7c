#ifndef TARNWICK_TESTS_WIREBYTES_H
#define TARNWICK_TESTS_WIREBYTES_H

#include "support/EmulatedMeter.h"

#include <QByteArray>
#include <QList>

#include <initializer_list>

// Byte fixtures of the wire protocol, written as the tests read best.

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A command of six copies of one byte, as the link sends most commands.
inline QByteArray six(quint8 byte)
{
    return QByteArray(6, char(byte));
}

// The bytes of each command the emulated meter received, in order.
inline QList<QByteArray> commandBytes(const QList<EmulatedMeter::Command>& commands)
{
    QList<QByteArray> out;
    for (const auto& command : commands)
        out.append(command.bytes);
    return out;
}

#endif
