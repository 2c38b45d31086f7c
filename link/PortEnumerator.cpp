/*
 * Serial-port enumeration behind a replaceable source. A function-local static holds the current
 * source. availablePorts calls it when one is set, and otherwise lists the system's ports with
 * their manufacturer texts.
 */
#include "link/PortEnumerator.h"

#include <QSerialPortInfo>

namespace PortEnumerator {

namespace {
Source& currentSource()
{
    static Source source;
    return source;
}

QList<PortCandidate> systemPorts()
{
    QList<PortCandidate> ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        ports.append({ info.portName(), info.manufacturer() });
    return ports;
}
} // namespace

QList<PortCandidate> availablePorts()
{
    const Source& source = currentSource();
    return source ? source() : systemPorts();
}

void setSource(Source source)
{
    currentSource() = std::move(source);
}

} // namespace PortEnumerator
