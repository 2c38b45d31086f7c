#ifndef TARNWICK_LINK_LEGACYPROTOCOL_H
#define TARNWICK_LINK_LEGACYPROTOCOL_H

#include <QMetaType>

// Pure decoding of what the meters send: these functions take bytes or texts
// and return records; they touch no port, clock, file or widget.
namespace LegacyProtocol {

// How a data-set directory entry was delivered.
enum headerDataType : qint32 {
    HEADER_BINARY = 0, // a 16-byte entry of the meter's own (flash) memory
    HEADER_ASCII = 1   // a text entry of an SD-card file
};

// Registers headerDataType for queued connections; returns its type id
// (the same id on every call).
int registerHeaderDataType();

} // namespace LegacyProtocol

Q_DECLARE_METATYPE(LegacyProtocol::headerDataType)

#endif
