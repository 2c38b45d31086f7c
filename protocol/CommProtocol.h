#ifndef TARNWICK_PROTOCOL_COMMPROTOCOL_H
#define TARNWICK_PROTOCOL_COMMPROTOCOL_H

#include <QMetaType>

// The kind of link a meter is reached by.
enum CommProtocol : int {
    COMM_SERIAL = 0,   // a USB-serial adapter: the only kind the system creates
    COMM_USB = 1,      // direct USB; no link object is made for it
    COMM_NETWORK = 2   // network; no link object is made for it
};

Q_DECLARE_METATYPE(CommProtocol)

#endif
