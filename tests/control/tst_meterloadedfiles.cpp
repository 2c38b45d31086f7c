#include "control/MeterGuiFixture.h"
#include "data/StoreFlags.h"
#include "support/TestMain.h"
#include "support/ZoneSwitch.h"
#include "ui/ControlWidget.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataPlot.h"
#include "ui/MeterTreeView.h"
#include "ui/NumDisplay.h"
#include "ui/PlotControls.h"
#include "ui/PlotTime.h"

#include "data/TextFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QSignalBlocker>

using TextFixture::dataLines;
using TextFixture::readFile;
using TextFixture::writeFile;

namespace {
constexpr int recordedSamples = 40;

// The lines of a file without their line ends, header lines first.
QStringList linesOf(const QString& path)
{
    return QString::fromLatin1(readFile(path)).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
}

// The values of a data line as numbers; an over-range text as NaN.
QList<double> valuesOf(const QString& line)
{
    QList<double> values;
    const QStringList cells = line.split(QLatin1Char(','));
    for (int i = 1; i < cells.size(); ++i) {
        bool ok = false;
        const double value = cells.at(i).trimmed().toDouble(&ok);
        values.append(ok ? value : qQNaN());
    }
    return values;
}

// The meter in its range `range` from the start, its stream in that range's decimals.
MeterModel inRange(MeterModel model, int range, const QList<int>& decimals)
{
    const int at = model.settingsText.indexOf("VAR_ADC=") + 8;
    model.settingsText.replace(at, 1, QByteArray::number(range));
    model.streamDecimals = decimals;
    return model;
}
} // namespace

// Files of the meter's own kinds loaded back with Home > Load Data File, and
// what then shows and is saved: a recording in a range other than the first,
// an ion counter's card file, a card set viewed and saved; and the loaded
// data in every plot style, zoomed and reset.
class MeterLoadedFilesTest : public MeterGuiFixture
{
    Q_OBJECT

    QString folder;

    QString inFolder(const QString& name) const { return folder + QLatin1Char('/') + name; }

    bool start(const MeterModel& m)
    {
        stopMeter();
        model = m;
        if (!startMeter())
            return false;
        StoreFlags::reset();
        folder = emptyMeterFolder();
        QDir(StoreFixture::bufferFolder()).removeRecursively();
        QDir().mkpath(StoreFixture::bufferFolder());
        return true;
    }

    bool record(const QString& path, int samples)
    {
        meter->setOperation(OP_RECORD);
        meter->onSaveFileSelected(path);
        if (meter->currentOperation() != OP_RECORD)
            return false;
        QSignalSpy received(meter->serialInterface, &SerialInterface::readyDataSample);
        const bool streamed = streamUntil(received, samples);
        meter->onReadyStop();
        return streamed;
    }

    bool load(const QString& path)
    {
        meter->ready_load_data_file();
        meter->onSaveFileSelected(path);
        return lastStatus() == QStringLiteral("Data Set Loaded");
    }

    bool save(const QString& path)
    {
        meter->onReadySave();
        meter->onSaveFileSelected(path);
        return lastStatus() == QStringLiteral("File saved at ") + path;
    }

    QString rangeBoxText() const
    {
        return gui->treeView->controlWidget->findChild<QComboBox*>(QStringLiteral("adcSettingsComboBox"))->currentText();
    }

    QStringList displayTitles() const
    {
        QStringList titles;
        for (const NumDisplay* display : gui->treeView->display_list)
            titles.append(display->findChild<QLabel*>(QStringLiteral("axisLabel"))->text());
        return titles;
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tarnwick.*=false")); }

    void cleanupTestCase() { stopMeter(); }

    // Recorded in a range whose limits and decimals are not the first
    // range's, loaded back and saved again: the second file is the first,
    // line for line, and everything shows the recording's range.
    void aLoadedRecordingSavesAsRecorded_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("range");
        QTest::newRow("gaussmeter, the second of three ranges with one header") << 0 << 1;
        QTest::newRow("ion counter, the last of six ranges") << 1 << 5;
    }
    void aLoadedRecordingSavesAsRecorded()
    {
        QFETCH(int, kind);
        QFETCH(int, range);
        const MeterModel m = kind == 0 ? inRange(MeterModels::threeAxisGaussmeter(), range, { 0, 1, 1, 1 })
                                       : inRange(MeterModels::ionCounter(), range, { 0, 3, 3 });
        QVERIFY(start(m));
        const QString recorded = inFolder(QStringLiteral("recorded.csv"));
        QVERIFY(record(recorded, recordedSamples));
        const QStringList lines = linesOf(recorded);
        QVERIFY2(dataLines(recorded).size() >= recordedSamples, qPrintable(lines.join(QLatin1Char('\n'))));
        const AdcSetting recordedRange = meter->properties->adcSettings.at(range);
        QCOMPARE(lines.first(), QLatin1Char('#') + QStringList(recordedRange.tableHeaders).join(QLatin1Char(',')));
        const QString label = rangeBoxText();
        const QStringList titles = displayTitles();

        // Another range in force meanwhile: the file's, not the meter's, counts.
        meter->settings->adcIndex = 0;
        meter->settings->adcSetting = meter->properties->adcSettings.at(0);
        QVERIFY(load(recorded));
        QCOMPARE(int(meter->settings->adcIndex), range);
        QCOMPARE(meter->settings->adcSetting.tableHeaders, recordedRange.tableHeaders);
        QCOMPARE(rangeBoxText(), label);
        QCOMPARE(displayTitles(), titles);

        const QString saved = inFolder(QStringLiteral("saved.csv"));
        QVERIFY(save(saved));
        QCOMPARE(linesOf(saved), lines);
    }

    // A card file names its range in its header lines alone: it keeps it
    // loaded, saved and loaded again, with every value.
    void aCardFileKeepsItsRange_data()
    {
        QTest::addColumn<int>("range");
        QTest::newRow("positive ions, x10^6") << 3;
        QTest::newRow("both, x10^3") << 4;
    }
    void aCardFileKeepsItsRange()
    {
        QFETCH(int, range);
        QVERIFY(start(MeterModels::ionCounter()));
        const int decimals = int(meter->properties->adcSettings.at(range).rangeFormat.decPos.at(1));
        QByteArray content = model.cardFileHeaders.at(range);
        for (int i = 0; i < 30; ++i)
            content += "00:00:" + QByteArray::number(i).rightJustified(2, '0') + ".000,"
                + QByteArray::number(1.25 + i * 0.5, 'f', decimals) + ','
                + QByteArray::number(-3.5 - i * 0.25, 'f', decimals) + "\r\n";
        const QString card = writeFile(inFolder(QStringLiteral("NRB00012.csv")), content);
        QVERIFY(load(card));
        QCOMPARE(int(meter->settings->adcIndex), range);
        const QString saved = inFolder(QStringLiteral("card-saved.csv"));
        QVERIFY(save(saved));
        meter->settings->adcIndex = 0;
        QVERIFY(load(saved));
        QCOMPARE(int(meter->settings->adcIndex), range);
        QCOMPARE(meter->settings->adcSetting.tableHeaders, meter->properties->adcSettings.at(range).tableHeaders);
        const QStringList cardLines = dataLines(card);
        const QStringList savedLines = dataLines(saved);
        QCOMPARE(savedLines.size(), cardLines.size());
        for (int i = 0; i < cardLines.size(); ++i)
            QCOMPARE(valuesOf(savedLines.at(i)), valuesOf(cardLines.at(i)));
    }

    // The control panel's Save of a viewed card set writes the set's own
    // lines, its header lines kept.
    void savesAViewedCardSet()
    {
        QVERIFY(start(MeterModels::ionCounter()));
        QByteArray content = model.cardFileHeaders.at(2);
        for (int i = 0; i < 25; ++i)
            content += "00:00:" + QByteArray::number(i).rightJustified(2, '0') + ".500,"
                + QByteArray::number(10.0 + i * 0.01, 'f', 2) + ",-4.20\r\n";
        writeFile(StoreFixture::bufferFolder() + QStringLiteral("/NRB00007.CSV"), content);
        {
            // Only the list: no download for it.
            QSignalBlocker quiet(gui->dataManager);
            gui->dataManager->add_data_set({ "NRB00007.CSV," + QByteArray::number(content.size()) },
                                           LegacyProtocol::HEADER_ASCII);
        }
        meter->onReadyViewSelectedDataSet({ 0 });
        QCOMPARE(lastStatus(), QStringLiteral("Data Set Loaded"));
        QCOMPARE(int(meter->settings->adcIndex), 2);
        const QString saved = inFolder(QStringLiteral("viewed.csv"));
        QVERIFY2(save(saved), qPrintable(statusTexts().join(QLatin1Char('|'))));
        QCOMPARE(readFile(saved), content);
    }

    // A loaded file in each plot style, zoomed into, then reset: the curves
    // hold every loaded point and the window runs from the first sample to
    // the last, in the machine's zone and in one whose offset in 1900 was
    // not the one it has had since 1970.
    void theLoadedFileInEveryPlotStyle_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("the machine's zone") << QByteArray();
        QTest::newRow("Asia/Kolkata") << QByteArray("Asia/Kolkata");
    }
    void theLoadedFileInEveryPlotStyle()
    {
        QFETCH(QByteArray, zone);
        ZoneSwitch zones;
        if (!zone.isEmpty())
            zones.set(zone);
        QVERIFY(start(MeterModels::threeAxisGaussmeter()));
        constexpr int samples = 300;
        QByteArray content = "#Time,Bx (gauss),By (gauss),Bz (gauss)\n";
        for (int i = 0; i < samples; ++i)
            content += QTime(0, 0).addMSecs(i * 250).toString(QStringLiteral("hh:mm:ss.zzz")).toLatin1() + ','
                + QByteArray::number(i * 0.5, 'f', 2) + ",-1.50," + QByteArray::number(100 - i, 'f', 2) + "\r\n";
        QVERIFY(load(writeFile(inFolder(QStringLiteral("plotted.csv")), content)));
        DataPlot* plot = gui->dataPlot;
        QDateTime first;
        QDateTime last;
        {
            QMutexLocker lock(meter->dataBuffer->new_data_mutex);
            first = meter->dataBuffer->t0;
            last = first.addMSecs((samples - 1) * 250);
        }
        const auto window = [plot] {
            plot->updateAxes();
            const QwtInterval x = plot->axisInterval(QwtPlot::xBottom);
            return qMakePair(PlotTime::toTime(x.minValue(), plot->timeOrigin()),
                             PlotTime::toTime(x.maxValue(), plot->timeOrigin()));
        };
        QCOMPARE(window(), qMakePair(first, last));

        for (int style : { 2, 1, 0 }) {
            emit gui->plotControls->changePlotStyle(style);
            // A drag over a tenth of the samples, as the magnifier reports
            // it, then a pan of what it shows.
            const double lower = PlotTime::toX(first.addMSecs(100 * 250).toMSecsSinceEpoch(), plot->timeOrigin());
            const double upper = PlotTime::toX(first.addMSecs(130 * 250).toMSecsSinceEpoch(), plot->timeOrigin());
            plot->setAxisScale(QwtPlot::xBottom, lower, upper);
            plot->zoomChanged(PlotTime::toTime(lower, plot->timeOrigin()), PlotTime::toTime(upper, plot->timeOrigin()));
            plot->onPan();
            emit gui->plotControls->resetZoom();
            QCOMPARE(window(), qMakePair(first, last));
            for (int c = 0; c < 3; ++c)
                QCOMPARE(int(plot->curves[c]->dataSize()), samples);
            QCOMPARE(plot->curves[0]->sample(samples - 1).y(), (samples - 1) * 0.5);
        }
    }

    // The milligauss meter's plot says milligauss.
    void milligaussOnThePlot()
    {
        QVERIFY(start(MeterModels::milligaussMeter()));
        QCOMPARE(meter->settings->adcSetting.tableHeaders.value(1), QStringLiteral("Bx (milligauss)"));
        QCOMPARE(gui->dataPlot->axisTitle(QwtPlot::yLeft).text(), QStringLiteral("Field (milligauss)"));
    }
};

TARNWICK_TEST_MAIN(MeterLoadedFilesTest)
#include "tst_meterloadedfiles.moc"
