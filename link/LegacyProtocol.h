#ifndef TARNWICK_LINK_LEGACYPROTOCOL_H
#define TARNWICK_LINK_LEGACYPROTOCOL_H

#include <QMetaType>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// Registers headerDataType for queued connections; returns its type id
// (the same id on every call).
int registerHeaderDataType();

} // namespace LegacyProtocol

Q_DECLARE_METATYPE(LegacyProtocol::headerDataType)

#endif
