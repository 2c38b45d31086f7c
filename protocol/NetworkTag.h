#ifndef TARNWICK_PROTOCOL_NETWORKTAG_H
#define TARNWICK_PROTOCOL_NETWORKTAG_H

#include <QByteArray>

// The eight ASCII digits that open every network discovery datagram, every
// answer of a meter to it and every network reply of a found meter. The
// discovery, the meter list and the meter manager all compare against this
// one value, so it must never be spelled anywhere else.
namespace NetworkTag {

constexpr char text[] = "57301946";
constexpr int length = sizeof text - 1;
static_assert(length == 8, "the discovery tag is eight digits");

inline QByteArray bytes()
{
    return QByteArray(text, length);
}

} // namespace NetworkTag

#endif
