#ifndef TARNWICK_PROTOCOL_REPLYTEXT_H
#define TARNWICK_PROTOCOL_REPLYTEXT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// The texts the meters send in packets: items separated by one character,
// the last packet padded with 0x00 bytes.
namespace ReplyText {

constexpr char lastPacket = 0x07;  // status byte of the last packet of a reply
constexpr char nextPacket = 0x08;  // status byte before more packets; also the ACK byte

// The text without the packet status bytes, every 0x08 removed before every 0x07.
QByteArray withoutPacketBytes(QByteArray text);
// The part up to its first 0x00 byte.
QString untilNul(const QByteArray& part);
// The non-empty parts of the text, each cut at its first 0x00 byte.
QStringList items(const QByteArray& text, char separator);

} // namespace ReplyText

#endif
