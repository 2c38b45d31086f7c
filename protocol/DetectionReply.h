#ifndef TARNWICK_PROTOCOL_DETECTIONREPLY_H
#define TARNWICK_PROTOCOL_DETECTIONREPLY_H

#include <QByteArray>
#include <QString>

// Pure decoding of a detection report: the meter's name and address, from
// either the serial detection's text ("model,port") or the 22-byte network
// reply of a meter found on the network (the tag, a 10-byte name field and
// four address bytes). Short input never reads past its end.
namespace DetectionReply {

struct Identity
{
    QString name;
    QString address;
};

constexpr int networkReplySize = 22;
constexpr int nameOffset = 8;
constexpr int nameSize = 10;
constexpr int addressOffset = 18;
// Names in lists and connections are cut to this many characters.
constexpr int nameLength = 10;

// The first eight bytes equal the discovery tag.
bool startsWithTag(const QByteArray& reply);

// Name: bytes 8 to 17 up to the first zero byte. Address: bytes 18 to 21 in
// decimal joined by "."; a byte the reply does not have counts as 0.
Identity fromNetworkReply(const QByteArray& reply);

// The text up to the first zero byte, split at its first ','; the name is
// the first part cut to ten characters, the address the second part (empty
// when there is no ',').
Identity fromSerialReport(const QByteArray& report);

} // namespace DetectionReply

#endif
