/*
 * Turns property and settings replies into records. parseProperties resets the over-range table
 * and dcWithPh, splits each item into key and value, looks the key up in a table of effects and
 * runs the effect. Malformed and unknown items are traced and skipped, and keys with a null effect
 * are accepted but ignored. parseLegacySettings handles four settings keys after stripping the
 * characters 0x07 and 0x08 from key and value.
 */
#include "protocol/LegacyProtocol.h"

#include "protocol/ProtocolTrace.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"

// The property and settings replies: items of the form key=value.

namespace LegacyProtocol {

namespace {
const QString hx5Name = QStringLiteral("HX5_GAUSSMETER");
const QString impedanceMeterCode = QStringLiteral("RZT");
const QStringList ionCounterCodes = { QStringLiteral("NRB7"), QStringLiteral("NRB7Max") };
constexpr int overRangeEntries = 4; // limits for 0 to 3 decimals

struct KeyValue
{
    QString key;
    QString value;
};

// An item is key=value, or a key alone. Anything else (an empty item, or a
// value holding '=') names no key; it is skipped rather than taken for the
// previous item, which would for instance parse the headers twice.
bool splitItem(const QString& item, bool keyAloneAllowed, KeyValue& out)
{
    if (item.isEmpty())
        return false;
    // Examples: "BASE_FREQ=0.5" gives a key and a value, "SD_CARD=" gives an empty value and
    // "SD_CARD" is a key alone. "A=B=C" splits into three parts and is rejected.
    const QStringList parts = item.split(QLatin1Char('='), Qt::KeepEmptyParts);
    if (parts.size() == 2) {
        out = { parts[0], parts[1] };
        return true;
    }
    if (parts.size() == 1 && keyAloneAllowed) {
        out = { item, QString() };
        return true;
    }
    return false;
}

QList<qint16> frequencyCodes(const QString& value)
{
    QList<qint16> codes;
    const QStringList parts = value.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // A part that is not a number becomes 0, so an empty value gives the list {0}.
    for (const QString& part : parts)
        codes.append(qint16(part.toInt()));
    return codes;
}

void applyTableHeaders(Properties& props, const QString& value)
{
    AdcSetting& layout = props.adcSetting;
    // clear resets everything except fieldTypes and avblFreqs before the new headers go in.
    layout.clear();
    layout.setTableHeaders(value);
    // This compares against the raw name the meter sent, before the next line replaces it with its
    // model code. A METER_NAME that arrives after TABLE_HEADERS stays unconverted.
    if (props.meterName == hx5Name)
        applyMilligaussHeaders(layout.tableHeaders, layout.units);
    props.meterName = meterModelCode(props.meterName);
}

using PropertyEffect = void (*)(Properties&, const QString&);

struct PropertyKey
{
    const char* key;
    PropertyEffect apply;
};

// Flags are set by their key alone; meters send them with any value or none.
const PropertyKey propertyKeys[] = {
    { "AVBL_FREQS", [](Properties& p, const QString& v) { p.avblFreqs = frequencyCodes(v); } },
    { "BASE_FREQ", [](Properties& p, const QString& v) { p.baseFreq = v.toFloat(); } },
    { "METER_NAME", [](Properties& p, const QString& v) { p.meterName = v; } },
    { "FIRMWARE", [](Properties& p, const QString& v) { p.firmware = v; } },
    { "SERIAL", [](Properties& p, const QString& v) { p.serial = v; } },
    { "TABLE_HEADERS", applyTableHeaders },
    { "POSS_FILE_HEAD", [](Properties& p, const QString&) { p.possFileHead = true; } },
    { "SD_CARD", [](Properties& p, const QString&) { p.sdCard = true; } },
    { "VAR_ADC_SETT", [](Properties& p, const QString&) { p.varAdcSett = true; } },
    { "REMOTE_ZERO", [](Properties& p, const QString&) { p.remoteZero = true; } },
    { "NO_DEC_OVERANGE", [](Properties& p, const QString& v) { p.overRange[0] = v.toFloat(); } },
    { "ONE_DEC_OVERANGE", [](Properties& p, const QString& v) { p.overRange[1] = v.toFloat(); } },
    { "TWO_DEC_OVERANGE", [](Properties& p, const QString& v) { p.overRange[2] = v.toFloat(); } },
    { "THR_DEC_OVERANGE", [](Properties& p, const QString& v) { p.overRange[3] = v.toFloat(); } },
    { "THREE_DEC_OVERANGE", [](Properties& p, const QString& v) { p.overRange[3] = v.toFloat(); } },
    { "DC_WITH_PH", [](Properties& p, const QString&) { p.dcWithPh = true; } },
    { "NO_SETTINGS", [](Properties& p, const QString&) { p.noSettings = true; } },
    { "TRACK_TIME", [](Properties& p, const QString&) { p.trackTime = true; } },
    { "TABLE_WIDTH", nullptr },
    { "MAX_DATA_SETS", nullptr },
    { "REC_CHG", nullptr },
};

const PropertyKey* findPropertyKey(const QString& key)
{
    // Exact, case-sensitive match; the pointer refers into the static table.
    for (const PropertyKey& entry : propertyKeys) {
        if (key == QLatin1String(entry.key))
            return &entry;
    }
    return nullptr;
}

QString withoutLinkBytes(QString text)
{
    text.remove(QChar(0x07));
    text.remove(QChar(0x08));
    return text;
}
} // namespace

void parseProperties(const QStringList& items, Properties& props)
{
    props.overRange.clear();
    // The OVERANGE effects index entries 0 to 3 directly, so all four must exist before any item
    // is applied. THR_ and THREE_DEC_OVERANGE both write entry 3, and the later item wins.
    for (int i = 0; i < overRangeEntries; ++i)
        props.overRange.append(0.0f);
    // A DC_WITH_PH item only sets this true, so only the ion-counter rule below can turn it off.
    props.dcWithPh = true;

    for (const QString& item : items) {
        KeyValue kv;
        if (!splitItem(item, true, kv)) {
            PROTOCOL_TRACE(lcProtocol) << "ERROR/GETPROP: Malformed property item skipped = " << item;
            continue;
        }
        const PropertyKey* entry = findPropertyKey(kv.key);
        if (!entry) {
            PROTOCOL_TRACE(lcProtocol) << "ERROR/GETPROP: Unknown Property Received = " << kv.key;
            continue;
        }
        // A null effect marks a key that is recognised but not stored.
        if (entry->apply)
            entry->apply(props, kv.value);
    }

    // The model codes are in place only when the name came before the headers,
    // as the meters send them.
    if (props.meterName == impedanceMeterCode)
        props.avblFreqs = { 0 };
    // Overrides any DC_WITH_PH item for NRB7 and NRB7Max.
    if (ionCounterCodes.contains(props.meterName))
        props.dcWithPh = false;
}

void parseLegacySettings(const QStringList& items, Settings& settings)
{
    // The record is not reset here, so fields whose keys do not appear keep their earlier values.
    for (const QString& item : items) {
        KeyValue kv;
        // Settings items need a value; unlike in properties, a key alone is rejected.
        if (!splitItem(item, false, kv)) {
            PROTOCOL_TRACE(lcProtocol) << "ERROR/LEGACY: Malformed settings item skipped = " << item;
            continue;
        }
        // Stripping happens after the split, so a key containing 0x07 or 0x08 still matches.
        const QString key = withoutLinkBytes(kv.key);
        const QString value = withoutLinkBytes(kv.value);
        if (key == QLatin1String("CURR_FREQ")) {
            // toInt gives 0 for text that is not a number, and the cast to quint16 keeps only the
            // low 16 bits.
            settings.currFreq = quint16(value.toInt());
        } else if (key == QLatin1String("REC_CHG")) {
            // Any nonzero number means true.
            settings.recChg = value.toInt() != 0;
        } else if (key == QLatin1String("DC_WITH_PH")) {
            settings.dcWithPh = value.toInt() != 0;
        } else if (key == QLatin1String("VAR_ADC")) {
            PROTOCOL_TRACE(lcProtocol) << "STATUS/LEGACY: Parsing ADC setting = " << value;
            settings.adcIndex = quint8(value.toInt());
        }
        // "FILE_HEAD" and every other key carry nothing the link keeps.
    }
}

} // namespace LegacyProtocol
