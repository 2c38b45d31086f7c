#ifndef TARNWICK_PROTOCOL_LEGACYPROTOCOL_H
#define TARNWICK_PROTOCOL_LEGACYPROTOCOL_H

#include <QByteArray>
#include <QMetaType>
#include <QList>
#include <QString>
#include <QStringList>

struct DataSetEntry;
struct Properties;
struct Settings;

// Pure decoding of what the meters send: these functions take bytes or texts
// and return records; they touch no port, clock, file or widget.
namespace LegacyProtocol {

// How a data-set directory entry was delivered.
enum headerDataType : qint32 {
    HEADER_BINARY = 0, // a 16-byte entry of the meter's own (flash) memory
    HEADER_ASCII = 1   // a text entry of an SD-card file
};

// --- Meter texts: properties, settings, ranges ---

// Fills a freshly constructed record from the items of a property reply.
// Order matters: the name becomes its model code when "TABLE_HEADERS" comes.
void parseProperties(const QStringList& items, Properties& props);
// Fills a freshly constructed record from the items of a settings reply.
void parseLegacySettings(const QStringList& items, Settings& settings);
// Meter-type name to the short model code shown to the user.
QString meterModelCode(const QString& name);
// "DC", "AC", "PH" for the field-type codes 0, 1, 2; empty otherwise.
QString fieldTypeName(quint8 code);

// Decimals per column for a meter that does not state them: the time column,
// then the decimals of the first over-range limit for every channel. Empty
// when the settings already have a format or no limit is known.
QList<quint32> defaultDecPosList(const Properties& properties, const Settings& settings);
// Headers of a gaussmeter that reports in milligauss.
void applyMilligaussHeaders(QList<QString>& headers, QList<QString>& units);
// Range index of an ion counter's downloaded data set, from its header.
quint8 NRB7parseADCSettingFromTableHeaders(const QByteArray& header);
quint8 parseADCSettingFromTableHeaders(const QByteArray& header, const QString& meterName);
// Whether the meter's data sets name their range in their header lines
// (parseADCSettingFromTableHeaders says more than 0 for every set).
bool rangeInHeaderLines(const QString& meterName);

// Registers headerDataType for queued connections; returns its type id
// (the same id on every call).
int registerHeaderDataType();

// --- Data-set directory entries ---

// Decodes a 16-byte entry of the meter's memory directory into a zeroed
// record. False, and the record unchanged, for fewer than 16 bytes; false for
// an entry marked invalid (page bit 15), which is not to be listed.
bool parseBinaryDirEntry(DataSetEntry& entry, const QByteArray& bytes);
// Decodes an SD-card entry "name,size": the name as Latin-1 up to the first
// 0x00, kept exactly as received; the size from the leading decimal digits of
// the part after the first ',' (0 without one), capped at maxDirEntrySize.
// Always true.
bool parseTextDirEntry(DataSetEntry& entry, const QByteArray& bytes);
constexpr qint64 maxDirEntrySize = qint64(1) << 40;

// --- Sample values and display text ---

// Decodes one 6-byte value: flags byte (bits 0-2 decimals, bit 3 sign) and a
// big-endian 32-bit magnitude; offset is added in raw counts before the sign.
double decodeLegacyValue(const QByteArray& bytes, qint32 offset);

// The display text of a value: blank-padded to intDigits integer digits, a
// sign column, decimals digits; beyond +-overRange the over-range dash text.
// The one formatter for every displayed or written sample value.
QString formatDisplayValue(float value, qint32 decimals, qint32 intDigits, float overRange);

// Decimal digits of the integer part of |value|: 0 below 1, and 0 for a
// value that is not finite.
int integerDigitCount(double value);

// Text shown for a value that cannot be displayed.
constexpr const char displayErrorText[] = "ERROR,";
constexpr qint32 maxDisplayDecimals = 5;

} // namespace LegacyProtocol

Q_DECLARE_METATYPE(LegacyProtocol::headerDataType)

#endif
