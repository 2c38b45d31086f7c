/*
 * Checks the default state, clear(), copying and meta-type registration of the AdcSetting,
 * Settings and Properties records. AdcSetting nests a rangeFormat group, and Properties holds a
 * list of AdcSetting values. The copy test therefore also checks that changes to nested lists in a
 * copy do not reach the original. The last test covers the headerDataType enum whose values the
 * directory decoders store in memType.
 */
#include "protocol/AdcSetting.h"
#include "protocol/LegacyProtocol.h"
#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "support/TestMain.h"

class RecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void adcSettingDefaults()
    {
        const AdcSetting adc;
        QVERIFY(adc.label.isEmpty());
        QCOMPARE(int(adc.numChan), 0);
        // -1, not 0, is the unset value of magnitudeIndex.
        QCOMPARE(adc.rangeFormat.magnitudeIndex, -1);
        QVERIFY(adc.tableHeaders.isEmpty() && adc.fieldTypes.isEmpty() && adc.units.isEmpty());
        QVERIFY(adc.avblFreqs.isEmpty());
        QVERIFY(adc.rangeFormat.overRangeText.isNull());
        QVERIFY(adc.rangeFormat.maxRanges.isEmpty() && adc.rangeFormat.minRanges.isEmpty());
        QVERIFY(adc.rangeFormat.decPos.isEmpty() && adc.rangeFormat.intPos.isEmpty());
    }

    void clearKeepsFieldTypesAndFrequencies()
    {
        AdcSetting adc;
        adc.label = "Range 1";
        adc.numChan = 2;
        adc.tableHeaders = { "Time", "Bx", "By" };
        adc.units = { "G", "G" };
        adc.fieldTypes = { "DC", "AC" };
        adc.avblFreqs = { 1, 2, 5 };
        adc.rangeFormat.overRangeText = "1999.9";
        adc.rangeFormat.maxRanges = { 1999.9f, 1999.9f };
        adc.rangeFormat.minRanges = { -1999.9f, -1999.9f };
        adc.rangeFormat.decPos = { 3, 1, 1 };
        adc.rangeFormat.intPos = { 8, 4, 4 };
        adc.rangeFormat.magnitudeIndex = 2;

        // clear() resets the label, channel count, headers, units and the whole rangeFormat, but
        // keeps fieldTypes and avblFreqs.
        adc.clear();

        // After clear() the label is null, not just empty.
        QVERIFY(adc.label.isNull());
        QCOMPARE(int(adc.numChan), 0);
        QVERIFY(adc.tableHeaders.isEmpty() && adc.units.isEmpty());
        QVERIFY(adc.rangeFormat.overRangeText.isNull());
        QVERIFY(adc.rangeFormat.maxRanges.isEmpty() && adc.rangeFormat.minRanges.isEmpty());
        QVERIFY(adc.rangeFormat.decPos.isEmpty() && adc.rangeFormat.intPos.isEmpty());
        QCOMPARE(adc.rangeFormat.magnitudeIndex, -1);
        QCOMPARE(adc.fieldTypes, QList<QString>({ "DC", "AC" }));
        QCOMPARE(adc.avblFreqs, QList<qint16>({ 1, 2, 5 }));
    }

    void settingsDefaults()
    {
        const Settings settings;
        QCOMPARE(settings.meterName, QString("Quenmark Meter"));
        QCOMPARE(settings.streamPeriod, 0.0f);
        QVERIFY(!settings.absoluteTime && !settings.recChg && !settings.dcWithPh);
        QCOMPARE(int(settings.currFreq), 0);
        QCOMPARE(int(settings.adcIndex), 0);
        QCOMPARE(int(settings.adcSetting.numChan), 0);
    }

    void propertiesDefaults()
    {
        const Properties props;
        // commProto defaults to 1 and dcWithPh to true; every other flag starts false.
        QCOMPARE(props.commProto, 1);
        QVERIFY(props.dcWithPh);
        QVERIFY(!props.possFileHead && !props.sdCard && !props.remoteZero && !props.trackTime);
        QVERIFY(!props.noSettings && !props.varAdcSett);
        // overRange starts empty; parsing properties fills it with four slots.
        QVERIFY(props.overRange.isEmpty());
        QVERIFY(props.meterName.isEmpty() && props.commInfo.isEmpty());
        QCOMPARE(props.baseFreq, 0.0f);
        QCOMPARE(int(props.numAdcSettings), 0);
        QVERIFY(props.adcSettings.isEmpty());
    }

    void copiesAreIndependent()
    {
        AdcSetting source;
        source.tableHeaders = { "Time", "Bx" };
        source.fieldTypes = { "DC" };
        source.avblFreqs = { 1 };
        AdcSetting copy;
        // Assignment, not copy construction, so this checks the copy-assignment path.
        copy = source;
        QCOMPARE(copy.fieldTypes, source.fieldTypes);
        QCOMPARE(copy.avblFreqs, source.avblFreqs);
        // Changing the copy's lists, including the nested rangeFormat, must leave the source's
        // lists as they were.
        copy.tableHeaders.append("By");
        copy.rangeFormat.decPos.append(3);
        QCOMPARE(source.tableHeaders.size(), 2);
        QVERIFY(source.rangeFormat.decPos.isEmpty());

        Properties props;
        props.adcSettings.append(source);
        // The copy's AdcSetting element is changed, and the original's label must stay null.
        Properties propsCopy(props);
        propsCopy.adcSettings[0].label = "changed";
        propsCopy.meterName = "KTR";
        QVERIFY(props.adcSettings[0].label.isNull());
        QVERIFY(props.meterName.isEmpty());

        Settings settings;
        Settings settingsCopy = settings;
        settingsCopy.adcSetting.units.append("G");
        QVERIFY(settings.adcSetting.units.isEmpty());
    }

    void headerDataTypeRegistration()
    {
        // Registering a second time must return the same id.
        const int id = LegacyProtocol::registerHeaderDataType();
        QCOMPARE(LegacyProtocol::registerHeaderDataType(), id);
        QCOMPARE(QMetaType::type("LegacyProtocol::headerDataType"), id);
        // The enum is stored as a 4-byte value and flagged as an enumeration in the meta-type
        // system.
        QCOMPARE(QMetaType::sizeOf(id), 4);
        QVERIFY(QMetaType::typeFlags(id) & QMetaType::IsEnumeration);
        // HEADER_BINARY is 0 and HEADER_ASCII is 1; the directory tests compare memType against
        // these values.
        QCOMPARE(int(LegacyProtocol::HEADER_BINARY), 0);
        QCOMPARE(int(LegacyProtocol::HEADER_ASCII), 1);
    }
};

TARNWICK_TEST_MAIN(RecordsTest)
#include "tst_records.moc"
