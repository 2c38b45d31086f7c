#include "link/SerialInterface.h"

#include "link/LinkTrace.h"

// Stream frames while the meter streams.

namespace {
constexpr quint8 rangeChangedBit = 0x02;
} // namespace

bool SerialInterface::checkAdcChange(quint8 status)
{
    if (!(status & rangeChangedBit))
        return false;
    LINK_TRACE(lcSerial) << "STATUS/SERIAL: ADC setting change detected";
    port->clear(QSerialPort::AllDirections);
    byteBuffer.clear();
    chunkPending = false;
    emit readyStop();
    return true;
}

// Frames are not decoded yet: nothing is stored and nothing reported.
void SerialInterface::parseStreamSample(const QByteArray& frame)
{
    Q_UNUSED(frame);
}
