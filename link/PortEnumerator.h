#ifndef TARNWICK_LINK_PORTENUMERATOR_H
#define TARNWICK_LINK_PORTENUMERATOR_H

#include <QList>
#include <QString>

#include <functional>

// One serial port the system offers: the name to open it by and the USB
// manufacturer text of its adapter.
struct PortCandidate
{
    QString portName;
    QString manufacturer;
};

// The one place that asks the system which serial ports exist. Detection takes
// its candidates from here; tests replace the source to present an emulated
// meter's pseudo-terminal as an adapter of a given maker.
namespace PortEnumerator {

using Source = std::function<QList<PortCandidate>()>;

QList<PortCandidate> availablePorts();

// Replaces the system's enumeration; an empty source restores it.
void setSource(Source source);

} // namespace PortEnumerator

#endif
