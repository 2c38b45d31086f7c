#include "link/SerialInterface.h"

#include "link/LinkTrace.h"

// The answer to the port's error codes: harmless ones are ignored, a break or
// a lost resource reopens the port, a write error is a lost meter, and the
// rest resend the last command. The reply state stays what it was, so a
// resent command is read as before; there is no retry count here, Meter's
// time-outs bound every exchange.

void SerialInterface::errorHandler(QSerialPort::SerialPortError error)
{
    LINK_TRACE(lcSerial) << "ERROR/SERIAL: Serial Port Error = " << int(error);
    if (!port)
        return;
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::UnsupportedOperationError:
    case QSerialPort::UnknownError:
        break;
    case QSerialPort::BreakConditionError:
        port->close();
        port->open(QIODevice::ReadWrite);
        if (readState == READ_STREAM)
            send(CMD_NEXT_SAMPLE);
        break;
    case QSerialPort::WriteError:
        emit connectionLost();
        break;
    case QSerialPort::ResourceError:
        LINK_TRACE(lcSerial) << "Lost connection";
        port->close();
        if (port->open(QIODevice::ReadWrite))
            LINK_TRACE(lcSerial) << "reconnected";
        break;
    case QSerialPort::TimeoutError:
        port->close();
        break;
    default:
        if (!lastCommand.isEmpty())
            sendData(lastCommand, lastCommand.size());
        break;
    }
}
