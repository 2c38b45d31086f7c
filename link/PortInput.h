#ifndef TARNWICK_LINK_PORTINPUT_H
#define TARNWICK_LINK_PORTINPUT_H

#include <QSerialPort>

// Watching a serial port's input without reading it. QSerialPort's own read
// wait reports every wait that ends without bytes as a port error (a time-out),
// which the link's error handling answers by closing the port; a wait for a
// quiet line must end that way as a matter of course.
namespace PortInput {

// True as soon as bytes can be read from the port's device, false when ms
// passed without any (or the line went down). 0 only looks.
bool waitReadable(QSerialPort& port, int ms);

} // namespace PortInput

#endif
