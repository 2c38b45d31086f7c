/*
 * Decodes detection reports by clipping to the bytes present. Neither decoder checks the tag or
 * the reply size itself.
 */
#include "protocol/DetectionReply.h"

#include "protocol/NetworkTag.h"

#include <QStringList>

namespace DetectionReply {

namespace {
// The bytes up to the first zero byte, or all of them.
QByteArray untilZero(const QByteArray& bytes)
{
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}
} // namespace

bool startsWithTag(const QByteArray& reply)
{
    return reply.startsWith(NetworkTag::bytes());
}

Identity fromNetworkReply(const QByteArray& reply)
{
    Identity identity;
    // mid returns fewer bytes, or none, for a short reply, so the name may be shorter or empty.
    identity.name = QString::fromUtf8(untilZero(reply.mid(nameOffset, nameSize)));
    QStringList numbers;
    for (int i = 0; i < 4; ++i) {
        const int at = addressOffset + i;
        const quint8 byte = at < reply.size() ? quint8(reply.at(at)) : 0;
        numbers << QString::number(byte);
    }
    identity.address = numbers.join(QLatin1Char('.'));
    return identity;
}

Identity fromSerialReport(const QByteArray& report)
{
    // Any text after a second ',' is dropped.
    const QStringList parts = QString::fromUtf8(untilZero(report)).split(QLatin1Char(','));
    Identity identity;
    identity.name = parts.value(0).left(nameLength);
    identity.address = parts.value(1);
    return identity;
}

} // namespace DetectionReply
