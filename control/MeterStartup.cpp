/*
 * Runs the start-up exchange with the meter and applies what each reply carries. onPropRcvd checks
 * the channel count and retries, sets up the buffer and the serial link, then either finishes
 * (meters without settings) or asks for settings. takeSettings installs the settings. Depending on
 * the reply, it may first request the ADC settings (onAdcSettRecv then asks for settings again),
 * resend a pending stream period, go straight into streaming or recording, or refresh the GUI.
 * setOverRange installs the decimal positions and range limits in the store. Each request does
 * nothing unless the protocol is serial with a link, and it arms the timeout before sending.
 */
#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterDataFolder.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "control/RangeLabel.h"
#include "control/eventTimer.h"
#include "data/MeterDataBuffer.h"
#include "link/SerialInterface.h"
#include "protocol/CommProtocol.h"

#include <QThread>

// The start-up sequence: properties, settings, (ADC settings, settings), and
// the column format of the range in force.


void Meter::requestProperties()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Request properties, thread =" << QThread::currentThread();
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return;
    emit setStatus(QStringLiteral("Requesting Properties"));
    // The timeout is armed before the request, as in the other requests here, so a reply arriving
    // during the link's waits finds it running.
    timer->start(MeterTiming::propertiesTimeout);
    serialInterface->getProperties();
}

void Meter::requestSettings(MeterOperation op)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Request settings, thread =" << QThread::currentThread();
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return;
    // In these operations the settings are read again just before a stream or recording starts,
    // which the status text reflects.
    const bool confirming = op == OP_SETTINGS_THEN_STREAM || op == OP_SETTINGS_THEN_RECORD;
    emit setStatus(confirming ? QStringLiteral("Confirming Settings") : QStringLiteral("Requesting Settings"));
    timer->start(MeterTiming::settingsTimeout);
    serialInterface->getSettings();
}

void Meter::requestAdcSettings()
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Request ADC settings, thread =" << QThread::currentThread();
    if (properties->commProto != COMM_SERIAL || !serialInterface)
        return;
    emit setStatus(QStringLiteral("Requesting ADC Configurations"));
    timer->start(MeterTiming::adcSettingsTimeout);
    serialInterface->getAdcSettings();
}

bool Meter::hasRanges() const
{
    // Ranges count only for a meter with variable ADC settings whose ADC-settings request has not
    // come back empty while it had none listed. onAdcSettRecv sets that second flag.
    return properties->varAdcSett && !adcSettingsUnavailable;
}

bool Meter::selectRange(int index, const char* where)
{
    // With three ranges, index 3 or -1 is rejected and settings->adcSetting is left untouched. The
    // caller decides what else to restore.
    if (index < 0 || index >= properties->adcSettings.size()) {
        CONTROL_TRACE(lcMeter) << "ERROR/METER: " << where << ": range index " << index << " outside the "
                               << properties->adcSettings.size() << " ranges; the current range stays";
        return false;
    }
    settings->adcSetting = properties->adcSettings.at(index);
    return true;
}

void Meter::makeMeterFolder()
{
    QDir folder;
    // meterFolder is replaced only when the folder was made, so a failure keeps the previous one.
    if (MeterDataFolder::make(settings->meterName, &folder))
        meterFolder = folder;
}

void Meter::onPropRcvd(Properties new_properties)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Properties received";
    setOperation(OP_NONE);
    *properties = new_properties;

    // A stream frame carries at most this many channels.
    const int channels = properties->adcSetting.numChan;
    // A channel count outside 1..maxChannels means a bad reply. The properties are requested again
    // until propertyRetries exceeds the limit, and then the status reports failure and nothing
    // further is requested.
    if (channels < 1 || channels > AdcSetting::maxChannels) {
        CONTROL_TRACE(lcMeter) << "ERROR: Properties not saved properly";
        ++propertyRetries;
        if (propertyRetries > MeterTiming::propertyRetryLimit) {
            emit setStatus(QStringLiteral("ERROR: Unable To Get Properties"));
            return;
        }
        emit setStatus(QStringLiteral("Property Retry = ") + QString::number(propertyRetries));
        setOperation(OP_GET_PROPERTIES);
        return;
    }

    // The buffer capacity depends on whether the meter reports an SD card.
    dataBuffer->init(settings->adcSetting.numChan,
                     properties->sdCard ? MeterTiming::sdCardCapacity : MeterTiming::memoryCapacity,
                     settings->meterName);
    emit setStatus(QStringLiteral("Parsing Properties"));

    if (properties->commProto == COMM_SERIAL && serialInterface) {
        serialInterface->overRangeList = properties->overRange;
        serialInterface->settingsReply = !properties->noSettings;
        // The frame size is valueGroupBytes per channel. For example, 4 channels give 4 *
        // valueGroupBytes bytes.
        serialInterface->frameSize = SerialInterface::valueGroupBytes * channels;
        // A fixed-range meter takes its single range straight from the properties.
        if (!properties->varAdcSett)
            settings->adcSetting = properties->adcSetting;
    }

    // For a peak-hold meter, peaks start at one zero per channel before the GUI is told about the
    // peak displays.
    if (properties->dcWithPh) {
        meterPeaks.clear();
        for (int i = 0; i < channels; ++i)
            meterPeaks.append(0.0f);
        announcePeakHold();
    }

    makeMeterFolder();
    emit hideAction(*properties);

    // Meters that send no settings reply, or are not serial, finish here. Settings count as
    // complete, no range list is kept, and the decimal positions come from defaults.
    if (properties->noSettings || properties->commProto != COMM_SERIAL) {
        settingsComplete = true;
        properties->adcSettings.clear();
        setOverRange(LegacyProtocol::defaultDecPosList(*properties, *settings));
        // The link's column count, which a settings reply would have set.
        if (serialInterface)
            serialInterface->setNumChan(settings->adcSetting.numChan + 1);
        // meterAnnounced ensures only the first properties reply announces a serial meter. A
        // non-serial one is not announced here.
        if (properties->commProto == COMM_SERIAL && !meterAnnounced) {
            meterAnnounced = true;
            emit newMeterCreated(this);
        }
    } else {
        // Otherwise the settings reply continues the sequence in takeSettings.
        setOperation(OP_GET_SETTINGS);
    }
    CONTROL_TRACE(lcMeter) << "STATUS/METER: Properties complete";
}

bool Meter::onSettingsRcvd(Settings new_settings)
{
    return takeSettings(new_settings, false);
}

bool Meter::onSettingsReply(Settings new_settings)
{
    return takeSettings(new_settings, true);
}

bool Meter::takeSettings(Settings received, bool fromLink)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER/SETTINGS: Settings Received, thread = " << QThread::currentThread();
    // These are read before setOperation(OP_NONE) below clears currentOp.
    const bool stream = currentOp == OP_SETTINGS_THEN_STREAM;
    const bool record = currentOp == OP_SETTINGS_THEN_RECORD;
    // The link cannot know the application's time format; every reply of
    // its own takes it, while a copy handed in keeps the one it carries.
    if (stream || record || fromLink) {
        if (received.absoluteTime != recordAbsoluteTime)
            CONTROL_TRACE(lcMeter) << "STATUS/STREAMING: Resetting absolute time to match app configuration";
        received.absoluteTime = recordAbsoluteTime;
    }
    setOperation(OP_NONE);

    // The previous index and range are kept to restore them if the reply's index selects no range,
    // or if the ranges are still unknown.
    const quint8 previousIndex = settings->adcIndex;
    const AdcSetting previousRange = settings->adcSetting;
    *settings = received;
    reportedCurrFreq = received.currFreq;
    emit setStatus(QStringLiteral("Settings Received"));
    // The name always comes from the properties, replacing whatever the reply carried.
    settings->meterName = properties->meterName;

    if (!hasRanges() || properties->commProto != COMM_SERIAL) {
        CONTROL_TRACE(lcMeter) << " STATUS/METER/SETTINGS: Setting channel name strings";
        settings->adcSetting = properties->adcSetting;
        setOverRange(LegacyProtocol::defaultDecPosList(*properties, *settings));
    } else if (properties->numAdcSettings == 0) {
        settings->adcSetting = previousRange;
        setOperation(OP_GET_ADC_SETTINGS);
        return true;
    } else {
        CONTROL_TRACE(lcMeter) << "STATUS/METER/SETTINGS: Setting varadc";
        // An index with no matching range restores both the index and the range it had.
        if (!selectRange(settings->adcIndex, "settings")) {
            settings->adcIndex = previousIndex;
            settings->adcSetting = previousRange;
        }
        updateDataSetColumns();
        emit setADCSetting(settings->adcIndex);
    }

    if (!properties->avblFreqs.isEmpty()) {
        CONTROL_TRACE(lcMeter) << "STATUS/METER/SETTINGS: Variable frequency";
        // The period is code × baseFreq. For example, code 10 with baseFreq 0.1 gives 1.0.
        settings->streamPeriod = float(settings->currFreq) * properties->baseFreq;
        // A period choice is still pending. If the meter reports another code, the period is sent
        // again and false returns before anything else is applied. A matching code ends the
        // choice.
        if (lastPeriodIndex != -1) {
            const QList<qint16>& codes = settings->adcSetting.avblFreqs.isEmpty() ? properties->avblFreqs
                                                                                    : settings->adcSetting.avblFreqs;
            // A range change may have shortened the list: no choice is pending then.
            if (lastPeriodIndex < 0 || lastPeriodIndex >= codes.size()) {
                lastPeriodIndex = -1;
            } else if (int(settings->currFreq) != int(codes.at(lastPeriodIndex))) {
                setOperation(OP_SET_STREAM_PERIOD);
                return false;
            } else {
                lastPeriodIndex = -1;
            }
        }
        // Code 0 puts the meter in single-sample mode.
        singleSample = settings->currFreq == 0;
    }

    if (serialInterface)
        serialInterface->setNumChan(settings->adcSetting.numChan + 1);
    CONTROL_TRACE(lcMeter) << "STATUS/METER/SETTINGS: Settings Complete";

    // Only the first completed settings announce the meter and connect data_rdy.
    if (!settingsComplete) {
        emit newMeterCreated(this);
        connectDataReady();
        settingsComplete = true;
    }

    dataBuffer->updateSettings(properties, settings);

    // Settings re-read before a stream or recording lead straight into it. Otherwise the panels
    // are refreshed and the meter is shown as ready.
    if (stream) {
        setOperation(OP_STREAM);
    } else if (record) {
        setOperation(OP_RECORD);
    } else {
        triggerGUIUpdate(properties, settings);
        emit meter_ready(true, MeterTexts::ready());
        emit setStatus(MeterTexts::ready());
    }
    CONTROL_TRACE(lcMeter) << "STATUS/METER/SETTINGS: end of Settings Received";
    return true;
}

void Meter::onAdcSettRecv(QList<QString> propList)
{
    CONTROL_TRACE(lcMeter) << "STATUS/GET_ADC_SETT: Parsing adcSettings";
    setOperation(OP_NONE);

    QList<AdcSetting> ranges;
    QList<QString> labels;
    for (const QString& text : propList) {
        CONTROL_TRACE(lcMeter) << text;
        // Lines beginning with ':' are not range descriptions and are skipped.
        if (text.startsWith(QLatin1Char(':')))
            continue;
        AdcSetting range;
        range.parse(text, settings->absoluteTime);
        labels.append(RangeLabel::make(range, properties->meterName));
        ranges.append(range);
    }

    // For a meter that listed no ranges, the unavailable flag makes hasRanges false, so
    // takeSettings stops requesting ADC settings. A meter that listed ranges keeps them.
    if (ranges.isEmpty()) {
        // Asking again would only repeat settings and ADC settings for ever.
        CONTROL_TRACE(lcMeter) << "ERROR/GET_ADC_SETT: No ADC setting received; the meter keeps "
                               << (properties->numAdcSettings == 0 ? "its fixed range" : "its ranges");
        if (properties->numAdcSettings == 0)
            adcSettingsUnavailable = true;
    } else {
        properties->adcSettings = ranges;
        // The count is capped at 255 to fit the quint8 field.
        properties->numAdcSettings = quint8(qMin(ranges.size(), 255));
        // The result is ignored: an index outside the new list keeps the current range. The buffer
        // is then set up again for the chosen range's channel count.
        selectRange(settings->adcIndex, "ADC settings");
        dataBuffer->init(settings->adcSetting.numChan,
                         properties->sdCard ? MeterTiming::sdCardCapacity : MeterTiming::memoryCapacity,
                         settings->meterName);
        setRangeList(labels);
        emit setADCSetting(settings->adcIndex);
        emit setStatus(QStringLiteral("ADC Properties Received"));
    }

    // During start-up the settings are read again, so takeSettings can now select the range.
    // Afterwards the data is cleared and the panels are refreshed.
    if (settingsComplete) {
        CONTROL_TRACE(lcMeter) << "STATUS/EMIT: gui_init() - meter.cpp Line: 818";
        emit clear_data();
        triggerGUIUpdate(properties, settings);
        emit meter_ready(true, MeterTexts::ready());
        emit setStatus(MeterTexts::ready());
        CONTROL_TRACE(lcMeter) << "STATUS/METER: ADC Settings complete";
    } else {
        CONTROL_TRACE(lcMeter) << "STATUS/METER: Getting settings after ADC settings received";
        setOperation(OP_GET_SETTINGS);
    }
}

void Meter::setOverRange(QList<quint32> decPosList)
{
    CONTROL_TRACE(lcMeter) << "STATUS/OVERRANGE: Setting New Overrange";
    // A memory set's records carry the decimals of the range it was recorded
    // in: they change neither the meter's range nor the set's in the store.
    if (currentOp == OP_DOWNLOAD && dataSetMemType == LegacyProtocol::HEADER_BINARY
        && rangeOfSet(dataSetAdcIndex, nullptr)) {
        CONTROL_TRACE(lcMeter) << "STATUS/OVERRANGE: Data set keeps its own range = " << dataSetAdcIndex;
        return;
    }
    // The field types are set before the list is checked, so they change even when the list is
    // rejected.
    setFieldTypes(settings);

    const int channels = settings->adcSetting.numChan;
    // The list needs one entry more than the channel count. For example, 4 channels need at least
    // 5 entries.
    if (decPosList.size() < channels + 1 || channels > AdcSetting::maxChannels) {
        CONTROL_TRACE(lcMeter) << "ERROR/SET OVERRANGE: Index out of range";
        return;
    }

    if (hasRanges()) {
        if (properties->adcSettings.isEmpty()) {
            CONTROL_TRACE(lcMeter) << "Setting overrange for var adc, but no adc properties saved yet";
            return;
        }
        const QList<quint32>& current = settings->adcSetting.rangeFormat.decPos;
        // Only entry 1 is compared. A difference from the current range's format is taken as a
        // range change on the meter, and the range is reselected by adcIndex. A fixed-range meter
        // instead writes the list into its single range.
        if (channels > 0 && (current.size() < 2 || decPosList.at(1) != current.at(1))) {
            CONTROL_TRACE(lcMeter) << "STATUS/METER/OVERRANGE: ADC Setting Change Detected, new setting = "
                                   << settings->adcIndex;
            selectRange(settings->adcIndex, "over-range");
        }
    } else {
        properties->adcSetting.setDecPos(properties->overRange, decPosList);
        settings->adcSetting = properties->adcSetting;
    }

    // The time column's format follows absoluteTime. The store then takes the range's limits,
    // decimal and integer positions, and the settings.
    settings->adcSetting.setTimeColumnFormat(settings->absoluteTime);
    const RangeFormat& format = settings->adcSetting.rangeFormat;
    dataBuffer->setOverRanges(format.maxRanges, format.minRanges);
    dataBuffer->setDecPos(format.decPos, format.intPos);
    dataBuffer->updateSettings(properties, settings);

    CONTROL_TRACE(lcMeter) << "STATUS/METER/OVERRANGE: ADC change finished";
    triggerGUIUpdate(properties, settings);
    CONTROL_TRACE(lcMeter) << "STATUS/METER/OVERRANGE: Overrange Set Complete";
}

void Meter::setFieldTypes(Settings* target)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: setFieldTypes()";
    // Without a link, or with a negative code, code 0 is used. Every channel gets the same type
    // name.
    int code = serialInterface ? serialInterface->fieldType : 0;
    if (code < 0)
        code = 0;
    const QString name = LegacyProtocol::fieldTypeName(quint8(code));
    QList<QString> types;
    for (int i = 0; i < target->adcSetting.numChan; ++i)
        types.append(name);
    target->adcSetting.fieldTypes = types;
    CONTROL_TRACE(lcMeter) << "STATUS/METER: end of setFieldTypes()";
}

void Meter::triggerGUIUpdate(Properties* forProperties, Settings* forSettings)
{
    CONTROL_TRACE(lcMeter) << "METER/STATUS: triggerGUIUpdate() has been called.";
    // Both pointers are dereferenced, so callers must pass non-null ones.
    emit gui_init(*forProperties, *forSettings);
}

QString Meter::parseUnits(QString unit)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: parseUnits()";
    QString result = unit;
    // Example inputs: "Siemens" gives "S", and "Level (dB)" gives "dB". With "a) b(" the last '('
    // comes after the last ')', so the result is empty. Any unit matching no case is returned
    // unchanged.
    if (unit.contains(QLatin1Char('^'))) {
        result = QStringLiteral("*10\u00B3 ions/cm\u00B3");
    } else if (unit == QLatin1String("Siemens")) {
        result = QStringLiteral("S");
    } else if (unit == QLatin1String("Milliohms") || unit.contains(QLatin1String("mOhm"))) {
        result = QStringLiteral("m\u2126");
    } else if (unit.contains(QLatin1Char('(')) && unit.contains(QLatin1Char(')'))) {
        const int open = unit.lastIndexOf(QLatin1Char('('));
        const int close = unit.lastIndexOf(QLatin1Char(')'));
        result = close > open ? unit.mid(open + 1, close - open - 1) : QString();
    }
    CONTROL_TRACE(lcMeter) << "STATUS/METER: end of parseUnits()" << result;
    return result;
}

bool Meter::hasDecPosChanged(Settings* current, QList<quint32>* list)
{
    CONTROL_TRACE(lcMeter) << "STATUS/METER: hasDecPosChanged()";
    const QList<quint32>& decPos = current->adcSetting.rangeFormat.decPos;
    // Lists of different sizes count as changed. Entry 0 is never compared, so two lists differing
    // only there count as unchanged.
    if (list->size() != decPos.size())
        return true;
    for (int i = 1; i < decPos.size(); ++i) {
        if (list->at(i) != decPos.at(i))
            return true;
    }
    CONTROL_TRACE(lcMeter) << "STATUS/METER: end of hasDecPosChanged()";
    return false;
}

void Meter::setCommProtocol(int kind)
{
    properties->commProto = kind;
}
