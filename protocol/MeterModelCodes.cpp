#include "protocol/LegacyProtocol.h"

#include "protocol/ProtocolTrace.h"

// The names the meters report and the short model codes shown for them.

namespace LegacyProtocol {

namespace {
struct ModelCode
{
    const char* meterName;
    const char* code;
};

// Searched in this order; the first exact match wins.
const ModelCode modelCodes[] = {
    { "KTR_GAUSSMETER", "KTR" },
    { "ADC_USB_STICK", "USB-KQ4" },
    { "WF_USB_STICK", "USB-WF4" },
    { "PW7_GAUSSMETER", "PW7" },
    { "KORVA II", "KORVA II" },
    { "BATTERY_IMPEDANCE_METER", "RZT" },
    { "HX5_GAUSSMETER", "HX5" },
    { "PW8_GAUSSMETER", "PW8" },
    { "NRB6", "NRB6" },
    { "NRB7", "NRB7" },
    { "NRB7Max", "NRB7Max" },
};

const char* const fieldTypeNames[] = { "DC", "AC", "PH" };
} // namespace

QString meterModelCode(const QString& name)
{
    for (const ModelCode& entry : modelCodes) {
        if (name == QLatin1String(entry.meterName))
            return QString::fromLatin1(entry.code);
    }
    PROTOCOL_TRACE(lcProtocol) << "Unknown ascii name=" << name;
    return name;
}

QString fieldTypeName(quint8 code)
{
    if (code < sizeof fieldTypeNames / sizeof fieldTypeNames[0])
        return QString::fromLatin1(fieldTypeNames[code]);
    return QString();
}

} // namespace LegacyProtocol
