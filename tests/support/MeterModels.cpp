/*
 * Builds the canned replies of several kinds of emulated meter and installs them into an
 * EmulatedMeter. Each factory fills a MeterModel with a colon-delimited property text, an optional
 * settings text, optional per-range ADC texts and decimals per stream group. installInto then
 * hands those texts to the meter under the matching request codes. The ion counter builds its
 * range texts and its card-file headers from one table in the same loop, so index i means the same
 * range in both lists.
 */
#include "support/MeterModels.h"

#include "support/EmulatedMeter.h"

// Each range text gets a ';' in front, so "0:..." and "1:..." give ";0:...;1:...". Nothing follows
// the last one, and no ranges give an empty array.
QByteArray MeterModel::adcSettingsText() const
{
    QByteArray text;
    for (const QByteArray& range : rangeTexts)
        text += ';' + range;
    return text;
}

void MeterModel::installInto(EmulatedMeter& meter) const
{
    // The property reply is always set. The settings and ADC replies are set only when the model
    // has them; otherwise installInto makes no setTextReply call for that code.
    meter.setTextReply(EmulatedMeter::GET_PROP, propertyText);
    if (!settingsText.isEmpty())
        meter.setTextReply(EmulatedMeter::GET_SETT, settingsText);
    if (!rangeTexts.isEmpty())
        meter.setTextReply(EmulatedMeter::GET_ADC, adcSettingsText());
}

namespace MeterModels {

MeterModel threeAxisGaussmeter()
{
    MeterModel model;
    model.propertyText = ":METER_NAME=KTR_GAUSSMETER:FIRMWARE=2.14:SERIAL=KT40127:BASE_FREQ=0.1"
                         ":AVBL_FREQS=1,2,5,10,20,50:TABLE_HEADERS=Time,Bx (gauss),By (gauss),Bz (gauss)"
                         ":VAR_ADC_SETT:POSS_FILE_HEAD:REMOTE_ZERO:TRACK_TIME"
                         ":NO_DEC_OVERANGE=19999:ONE_DEC_OVERANGE=1999.9:TWO_DEC_OVERANGE=199.99"
                         ":THR_DEC_OVERANGE=19.999:MAX_DATA_SETS=64:TABLE_WIDTH=4:";
    // VAR_ADC=1 makes range 1 (±2000.0 G, OVERANGE 1999.9) the starting range, which fits the one
    // decimal per channel in streamDecimals below.
    model.settingsText = ":CURR_FREQ=10:VAR_ADC=1:REC_CHG=0:DC_WITH_PH=1:";
    const QByteArray headers = "TABLE_HEADERS=Time,Bx (gauss),By (gauss),Bz (gauss)";
    model.rangeTexts = {
        "0:LABEL=-200.00 to 200.00 G:" + headers + ":OVERANGE=199.99:DECIMAL=3,2,2,2:AVBL_FREQS=1,2,5,10,20,50",
        "1:LABEL=-2000.0 to 2000.0 G:" + headers + ":OVERANGE=1999.9:DECIMAL=3,2,2,2:AVBL_FREQS=1,2,5,10,20,50",
        "2:LABEL=-20000 to 20000 G:" + headers + ":OVERANGE=19999:DECIMAL=3,0,0,0:AVBL_FREQS=2,5,10,20,50",
    };
    model.streamDecimals = { 0, 1, 1, 1 };
    return model;
}

MeterModel batteryImpedanceMeter()
{
    MeterModel model;
    model.propertyText = ":METER_NAME=BATTERY_IMPEDANCE_METER:FIRMWARE=1.07:SERIAL=RZ00311:BASE_FREQ=1"
                         ":TABLE_HEADERS=Time,Impedance (mOhm),Battery Voltage (V):AVBL_FREQS=1,2,5"
                         ":TRACK_TIME:ONE_DEC_OVERANGE=999.9:TWO_DEC_OVERANGE=99.99:THREE_DEC_OVERANGE=9.999:";
    // With no rangeTexts, no ADC reply is installed. Three decimal groups give channels() == 2.
    model.settingsText = ":CURR_FREQ=0:REC_CHG=0:";
    model.streamDecimals = { 0, 1, 3 };
    return model;
}

MeterModel noSettingsMeter()
{
    MeterModel model;
    model.propertyText = ":METER_NAME=FIELD_PROBE:FIRMWARE=1.02:SERIAL=FP00917:TABLE_HEADERS=Time,Field (V/m)"
                         ":NO_SETTINGS:NO_DEC_OVERANGE=19999:ONE_DEC_OVERANGE=1999.9:TWO_DEC_OVERANGE=199.99"
                         ":THR_DEC_OVERANGE=19.999:";
    // With no settingsText, no GET_SETT reply is installed. Two groups mean one channel.
    model.streamDecimals = { 0, 2 };
    return model;
}

MeterModel noSettingsMeterWithPeriods()
{
    MeterModel model = noSettingsMeter();
    // The base property text already ends in ':', so appending keeps the items colon-separated and
    // closed by ':'.
    model.propertyText += "BASE_FREQ=0.1:AVBL_FREQS=0,1,5,10:";
    return model;
}

MeterModel ionCounter()
{
    MeterModel model;
    model.propertyText = ":METER_NAME=NRB7Max:FIRMWARE=3.02:SERIAL=NR70415:BASE_FREQ=0.1"
                         ":AVBL_FREQS=1,2,5,10:TABLE_HEADERS=Time,Ions- (x10^3 ions/cc),Conductivity- (fS/m)"
                         ":VAR_ADC_SETT:SD_CARD:DC_WITH_PH:ONE_DEC_OVERANGE=1999.9:TWO_DEC_OVERANGE=199.99"
                         ":THR_DEC_OVERANGE=19.999:";
    // VAR_ADC=0 starts the counter in range 0, the negative x10^3 range at OVERANGE 1999.9.
    model.settingsText = ":CURR_FREQ=1:VAR_ADC=0:REC_CHG=0:DC_WITH_PH=0:";
    struct Range
    {
        const char* label;
        const char* headers;
        const char* overRange;
        const char* decimals;
        const char* scale;
        const char* cardColumns;
    };
    const Range ranges[] = {
        { "Negative", "Time,Ions- (x10^3 ions/cc),Conductivity- (fS/m)", "1999.9", "3,1,1", "x10^3",
          "Time,Ions-,Conductivity-" },
        { "Positive", "Time,Ions+ (x10^3 ions/cc),Conductivity+ (fS/m)", "1999.9", "3,1,1", "x10^3",
          "Time,Ions+,Conductivity+" },
        { "Negative", "Time,Ions- (x10^6 ions/cc),Conductivity- (pS/m)", "199.99", "3,2,2", "x10^6",
          "Time,Ions-,Conductivity-" },
        { "Positive", "Time,Ions+ (x10^6 ions/cc),Conductivity+ (pS/m)", "199.99", "3,2,2", "x10^6",
          "Time,Ions+,Conductivity+" },
        { "Bipolar", "Time,Ions+ (x10^3 ions/cc),Ions- (x10^3 ions/cc)", "1999.9", "3,1,1", "x10^3",
          "Time,Ions+,Ions-" },
        { "Bipolar", "Time,Ions+ (x10^6 ions/cc),Ions- (x10^6 ions/cc)", "19.999", "3,3,3", "x10^6",
          "Time,Ions+,Ions-" },
    };
    // i becomes each range text's leading index (0 to 5), and cardFileHeaders[i] is appended in
    // step, so it belongs to rangeTexts[i].
    for (int i = 0; i < 6; ++i) {
        const Range& r = ranges[i];
        model.rangeTexts.append(QByteArray::number(i) + ":LABEL=" + r.label + ":TABLE_HEADERS=" + r.headers
                                + ":OVERANGE=" + r.overRange + ":DECIMAL=" + r.decimals + ":AVBL_FREQS=1,2,5,10");
        // For range 2 this gives "#NRB7Max Ion Counter\r\n#Scale x10^6
        // ions/cc\r\n#Time,Ions-,Conductivity-\r\n".
        model.cardFileHeaders.append(QByteArray("#NRB7Max Ion Counter\r\n#Scale ") + r.scale + " ions/cc\r\n#"
                                     + r.cardColumns + "\r\n");
    }
    model.streamDecimals = { 0, 1, 1 };
    return model;
}

MeterModel milligaussMeter()
{
    MeterModel model;
    model.propertyText = ":METER_NAME=HX5_GAUSSMETER:FIRMWARE=1.20:SERIAL=HX50872:BASE_FREQ=0.1"
                         ":AVBL_FREQS=1,2,5,10:TABLE_HEADERS=Time,Bx,By,Bz:REMOTE_ZERO"
                         ":NO_DEC_OVERANGE=19999:ONE_DEC_OVERANGE=1999.9:TWO_DEC_OVERANGE=199.99"
                         ":THR_DEC_OVERANGE=19.999:";
    model.settingsText = ":CURR_FREQ=10:REC_CHG=0:DC_WITH_PH=1:";
    model.streamDecimals = { 0, 1, 1, 1 };
    return model;
}

} // namespace MeterModels
