#include "link/SerialInterface.h"

// The reply side of the link: every byte from the meter enters here.

void SerialInterface::readData()
{
    const QByteArray chunk = port->readAll();
    emit restartTimeout();
    parseReply(chunk);
}

void SerialInterface::parseReply(const QByteArray& unit)
{
    Q_UNUSED(unit);
    switch (readState) {
    case READ_IDLE:
    default:
        byteBuffer.clear();
        break;
    }
}
