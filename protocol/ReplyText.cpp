#include "protocol/ReplyText.h"

namespace ReplyText {

QByteArray withoutPacketBytes(QByteArray text)
{
    text.replace(QByteArray(1, nextPacket), QByteArray());
    text.replace(QByteArray(1, lastPacket), QByteArray());
    return text;
}

QString untilNul(const QByteArray& part)
{
    const int nul = part.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? part : part.left(nul));
}

// The padding of the last packet is cut before the emptiness test, so that a
// text ending in a separator gives no empty item.
QStringList items(const QByteArray& text, char separator)
{
    QStringList out;
    const QList<QByteArray> parts = text.split(separator);
    for (const QByteArray& part : parts) {
        const QString item = untilNul(part);
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

} // namespace ReplyText
