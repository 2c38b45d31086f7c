/*
 * These handlers build a text reply from packets. Each appends a packet's payload, everything but
 * its status byte, to the shared replyText. If the status byte does not mark the last packet, the
 * handler sends an ACK after a short pause, which asks the meter for the next packet. On the last
 * packet it strips the packet bytes, splits and logs the items, sets readState back to idle,
 * clears the text and emits the parsed result. replyText is cleared only on those completion
 * paths, so text from a reply that stopped early stays in it.
 */
#include "link/SerialInterface.h"

#include "platform/ErrorLogger.h"
#include "protocol/LegacyProtocol.h"
#include "link/LinkTiming.h"
#include "link/LinkTrace.h"
#include "protocol/ReplyText.h"
#include "link/SerialLinkState.h"
#include "platform/Pacing.h"

// The property, ADC-settings and settings replies: 21-byte packets, each
// acknowledged before the meter sends the next, until one says it is the last.

namespace {
// With 21-byte packets this gives 20 payload bytes at offsets 0–19 and the status byte at offset
// 20.
constexpr int payloadSize = SerialInterface::textPacketSize - 1;
constexpr int statusOffset = payloadSize;
// A settings text fits into two packets; more without an end is a fault.
constexpr int settingsTextLimit = 2 * payloadSize + 1;
const QString propertiesMalformed = QStringLiteral("Meter properties malformed!");

// A unit too short for a status byte is not the last.
bool isLastPacket(const QByteArray& unit)
{
    return unit.size() > statusOffset && unit.at(statusOffset) == ReplyText::lastPacket;
}

bool saysNoProperties(const QByteArray& unit)
{
    // This decides on the first two bytes alone. It is checked after the size test, so a full-size
    // packet starting FF FF ends the request through stop().
    return unit.size() >= 2 && quint8(unit.at(0)) == 0xFF && quint8(unit.at(1)) == 0xFF;
}

void logItems(const QStringList& items)
{
    for (const QString& item : items)
        ErrorLogger::log(item);
}

// The k-th range text starts with k and ':'.
bool isRangeNumber(const QString& part, int number)
{
    bool ok = false;
    // Only the text before the first ':' is parsed, in base 10. "2:x" gives 2, while "a:x" fails
    // and is not a range.
    const int index = part.section(QLatin1Char(':'), 0, 0).toInt(&ok, 10);
    return ok && index == number;
}
} // namespace

// Every non-last packet is answered this way; without the ACK the meter sends nothing further.
void SerialInterface::acknowledgePacket()
{
    Pacing::sleepMs(LinkTiming::shortPause);
    send(CMD_ACK);
}

// A unit longer than frameSize is cut to textPacketSize. A shorter one is dropped without an ACK,
// so the meter is not asked for the next packet.
void SerialInterface::parsePropertyPacket(const QByteArray& received)
{
    QByteArray unit = received;
    if (unit.size() > frameSize) {
        LINK_TRACE(lcSerial) << "ERROR/GET_PROP: Large property chunk detected";
        unit = unit.left(textPacketSize);
    }
    if (unit.size() < frameSize) {
        ErrorLogger::log(propertiesMalformed);
        LINK_TRACE(lcSerial) << "ERROR/GET_PROP: Small property chunk detected";
        return;
    }
    if (saysNoProperties(unit)) {
        ErrorLogger::log(propertiesMalformed);
        stop();
        return;
    }

    QByteArray& text = serialLinkState().replyText;
    text.append(unit.left(payloadSize));
    if (!isLastPacket(unit)) {
        ErrorLogger::log(QStringLiteral("Meter properties - get next packet."));
        acknowledgePacket();
        return;
    }

    ErrorLogger::log(QStringLiteral("Meter properties received:"));
    const QStringList items = ReplyText::items(ReplyText::withoutPacketBytes(text), ':');
    logItems(items);

    // readState is idle and the text cleared before the signal, so a slot that starts a new
    // request finds the link ready.
    readState = READ_IDLE;
    text.clear();
    Properties properties;
    properties.commProto = commSerial;
    LegacyProtocol::parseProperties(items, properties);
    emit serialPropRcvd(properties);
}

// An oversized unit is only logged here; left(payloadSize) takes whatever payload it holds.
void SerialInterface::parseAdcSettingsPacket(const QByteArray& unit)
{
    if (unit.size() > frameSize)
        LINK_TRACE(lcSerial) << "ERROR/GET_PROP: Large property chunk detected";
    QByteArray& text = serialLinkState().replyText;
    text.append(unit.left(payloadSize));
    if (!isLastPacket(unit)) {
        ErrorLogger::log(QStringLiteral("ADC Settings - get next packet."));
        acknowledgePacket();
        return;
    }

    QByteArray ranges = ReplyText::withoutPacketBytes(text);
    ErrorLogger::log(QStringLiteral("ADC Settings detected:"));
    // The leading ';' is removed so the first part has position 0. Ranges must sit at the position
    // their number names: in "0:A;2:C", "2:C" is at position 1 and is dropped.
    if (ranges.startsWith(';'))
        ranges.remove(0, 1);
    QList<QString> kept;
    const QList<QByteArray> parts = ranges.split(';');
    for (int number = 0; number < parts.size(); ++number) {
        const QString part = ReplyText::untilNul(parts[number]);
        if (part.isEmpty() || !isRangeNumber(part, number))
            continue;
        ErrorLogger::log(part);
        kept.append(part);
    }

    readState = READ_IDLE;
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: ADC Settings complete";
    text.clear();
    emit adcSettRecv(kept);
}

void SerialInterface::parseSettingsPacket(const QByteArray& unit)
{
    QByteArray& text = serialLinkState().replyText;
    text.append(unit.left(payloadSize));
    if (!isLastPacket(unit)) {
        ErrorLogger::log(QStringLiteral("Meter Settings - get next packet."));
        // settingsTextLimit is 41 bytes, so a third non-last packet, 60 bytes in all, ends the
        // exchange if no last-packet byte has appeared. No ACK is sent and readState stays
        // unchanged.
        if (text.size() > settingsTextLimit && !text.contains(ReplyText::lastPacket)) {
            LINK_TRACE(lcSerial) << "ERROR/SERIAL: Settings packet isn't correct";
            ErrorLogger::log(QStringLiteral("Meter Settings failed!"));
            return;
        }
        acknowledgePacket();
        waitWritten(LinkTiming::commandWait);
        return;
    }

    LINK_TRACE(lcSerial) << "STATUS/SERIAL/GET_SETT: All settings received";
    const QByteArray settingsText = ReplyText::withoutPacketBytes(text);
    ErrorLogger::log(QStringLiteral("Meter Settings complete:"));
    const QStringList items = ReplyText::items(settingsText, ':');
    logItems(items);

    readState = READ_IDLE;
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: Settings complete";
    Settings settings;
    LegacyProtocol::parseLegacySettings(items, settings);
    // serialNumChan is updated before resetDecPosList and the signal.
    serialNumChan = settings.adcSetting.numChan + 1;
    resetDecPosList();
    emit settingsReceived(settings);
    text.clear();
}
