#ifndef TARNWICK_LINK_LEGACYPROTOCOL_H
#define TARNWICK_LINK_LEGACYPROTOCOL_H

#include <QByteArray>
#include <QMetaType>
#include <QString>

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

// --- Sample values and display text ---

// Decodes one 6-byte value: flags byte (bits 0-2 decimals, bit 3 sign) and a
// big-endian 32-bit magnitude; offset is added in raw counts before the sign.
double decodeLegacyValue(const QByteArray& bytes, qint32 offset);

// The display text of a value: blank-padded to intDigits integer digits, a
// sign column, decimals digits; beyond +-overRange the over-range dash text.
// The one formatter for every displayed or written sample value.
QString formatDisplayValue(float value, qint32 decimals, qint32 intDigits, float overRange);

// Text shown for a value that cannot be displayed.
constexpr const char displayErrorText[] = "ERROR,";
constexpr qint32 maxDisplayDecimals = 5;

} // namespace LegacyProtocol

Q_DECLARE_METATYPE(LegacyProtocol::headerDataType)

#endif
