/*
 * Drives ControlWidget through its public calls, its child widgets found by object name, and
 * simulated clicks, then checks the signals it emits along with its tool tips, enabled and checked
 * states, list entries and sizes. Most tests start from ShownPanel, a shown panel initialised from
 * PanelFixture records. A period or range choice leaves the panel pending until setAdcSetting and
 * setFreq, or enableButtons, release it, and several tests follow that cycle through. Screenshots
 * of the shown states are saved along the way.
 */
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/ControlWidget.h"

#include "PanelFixture.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QThread>
#include <QToolButton>

#include <clocale>

using namespace PanelFixture;

namespace {
// Object names of the eight tool buttons, with Stream first; tenControls and the per-button loops
// use this order.
const char* const buttonNames[] = { "meterPlay", "stopButton", "meterRecord", "meterSave",
                                    "meterDownload", "showPlot", "showTable", "rezeroButton" };

// findChild gives null when no child has that name; builtWithPictureButtons checks every name, so
// a renamed button fails there before other tests dereference it.
QToolButton* button(ControlWidget& panel, const char* name)
{
    return panel.findChild<QToolButton*>(QLatin1String(name));
}

QComboBox* periods(ControlWidget& panel)
{
    return panel.findChild<QComboBox*>(QStringLiteral("streamFreqComboBox"));
}

QComboBox* ranges(ControlWidget& panel)
{
    return panel.findChild<QComboBox*>(QStringLiteral("adcSettingsComboBox"));
}

// Item texts in list order, so comparing them also checks the order; an empty box gives an empty
// list.
QStringList entries(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

// A choice in the list as the user makes it: through the list's signal, so
// that blocked signals reach nobody.
void choose(QComboBox* box, int index)
{
    // The index is set first so that a slot reading currentIndex sees the chosen entry. activated
    // is then emitted by name, and invoking a signal this way still respects blockSignals on the
    // box.
    box->setCurrentIndex(index);
    QMetaObject::invokeMethod(box, "activated", Qt::DirectConnection, Q_ARG(int, index));
}

// The ten controls a pending change blocks.
QList<QWidget*> tenControls(ControlWidget& panel)
{
    // The eight buttons, then the period and range lists: ten widgets in all.
    QList<QWidget*> controls;
    for (const char* name : buttonNames)
        controls.append(button(panel, name));
    controls << periods(panel) << ranges(panel);
    return controls;
}

// A panel set up as for a meter with base 0.1 s and the codes 0, 1, 10.
struct ShownPanel
{
    // currFreq 0 is code 0, so "Single" starts selected; setAdcSetting(0) then picks the first of
    // the three range labels.
    ShownPanel()
    {
        Settings meterSettings = settings(range(2));
        meterSettings.currFreq = 0;
        panel.init(properties(), meterSettings);
        panel.setAdcSettingsList({ QStringLiteral("2.000"), QStringLiteral("20.00"), QStringLiteral("200.0") });
        panel.setAdcSetting(0);
        panel.show();
    }
    ControlWidget panel;
};

// Each channel above 200 counts as white; this tells the white Pause bars apart from the Stream
// and Record pictures at the same pixel.
bool nearlyWhite(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200;
}
} // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies the rows its namesake
// runs once per row.
class ControlWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    void builtWithPictureButtons()
    {
        ControlWidget panel;
        QVERIFY(panel.isHidden());
        // An unshown panel keeps its designed size; workerCallsArriveQueued shows expand()
        // changing only the height, to 170.
        QCOMPARE(panel.size(), QSize(420, 145));
        QVERIFY(panel.findChild<QToolButton*>(QStringLiteral("toolButton"))->isHidden());
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("meterNameLabel"))->text(), QStringLiteral("Quenmark Meter"));
        for (const char* name : buttonNames) {
            QToolButton* b = button(panel, name);
            QVERIFY2(b, name);
            QCOMPARE(b->size(), QSize(48, 48));
            QCOMPARE(b->minimumSize(), QSize(48, 48));
            QCOMPARE(b->maximumSize(), QSize(48, 48));
            QVERIFY(b->isCheckable());
            QVERIFY(!b->isChecked());
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QVERIFY(!b->icon().isNull());
            // Besides the icon, each button draws its picture through a border image from the
            // resource tree.
            QVERIFY2(b->styleSheet().contains(QLatin1String("border-image: url(:/GUI/icons/")), name);
        }
        QVERIFY(periods(panel)->view()->alternatingRowColors());
        QVERIFY(ranges(panel)->view()->alternatingRowColors());
    }

    // Every picture the panels name, at the size they are shown.
    void iconSet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        // Nine pictures in two states each make 18 rows, plus six single pictures with their own
        // sizes.
        for (const char* base : { "testplay", "ZevoPause", "ZevoStop", "ZevoRecord", "ZevoSave", "ZevoDownload",
                                  "ZevoGraph", "ZevoData", "ZevoZero" }) {
            for (const char* variant : { "1", "2" }) {
                const QString name = QLatin1String(base) + QLatin1String(variant) + QLatin1String(".png");
                QTest::newRow(qPrintable(name)) << name << QSize(48, 48);
            }
        }
        QTest::newRow("blank") << "blank.png" << QSize(48, 48);
        QTest::newRow("mask") << "mask.png" << QSize(48, 48);
        QTest::newRow("comboarrow") << "comboarrow.png" << QSize(12, 12);
        QTest::newRow("disabledComboarrow") << "disabledComboarrow.png" << QSize(12, 12);
        QTest::newRow("close") << "close.png" << QSize(20, 20);
        QTest::newRow("float") << "float.png" << QSize(20, 20);
    }

    void iconSet()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // A missing resource gives a null QImage; the name goes into the failure message.
        const QImage image(QStringLiteral(":/GUI/icons/") + name);
        QVERIFY2(!image.isNull(), qPrintable(name));
        QCOMPARE(image.size(), size);
    }

    // Stream and Record are masked: the mask must not cut their pictures away,
    // or they could be neither seen nor clicked.
    void masksLeaveTheFaceVisible()
    {
        ControlWidget panel;
        panel.show();
        // The mask and child geometry are checked on a shown, exposed panel.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        const QImage face(QStringLiteral(":/GUI/icons/testplay1.png"));
        for (const char* name : { "meterPlay", "meterRecord" }) {
            QToolButton* b = button(panel, name);
            const QRegion mask = b->mask();
            QVERIFY2(!mask.isEmpty(), name);
            for (int y = 0; y < face.height(); ++y) {
                for (int x = 0; x < face.width(); ++x) {
                    // Only fully opaque pixels of the Stream picture must fall inside each masked
                    // button; translucent edge pixels may be cut away.
                    if (qAlpha(face.pixel(x, y)) == 255)
                        QVERIFY2(mask.contains(QPoint(x, y)), qPrintable(QStringLiteral("%1 at %2,%3").arg(name).arg(x).arg(y)));
                }
            }
            // The button's geometry is in its parent's coordinates; adding the parent's position
            // gives panel coordinates for childAt. If the mask let the centre fall through,
            // another widget would be found.
            QCOMPARE(panel.childAt(b->geometry().center() + b->parentWidget()->pos()), b);
        }
    }

    void eachButtonEmitsOncePerClick_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("arguments");
        // Stream and Record report their checked state after the click, true from unchecked; Save
        // sends two zeros and true.
        QTest::newRow("Stream") << "meterPlay" << QByteArray(SIGNAL(readyPlay(bool))) << QVariantList { true };
        QTest::newRow("Stop") << "stopButton" << QByteArray(SIGNAL(stop())) << QVariantList {};
        QTest::newRow("Record") << "meterRecord" << QByteArray(SIGNAL(readyRecord(bool))) << QVariantList { true };
        QTest::newRow("Save") << "meterSave" << QByteArray(SIGNAL(readySave(uint, uint, bool)))
                              << QVariantList { 0u, 0u, true };
        QTest::newRow("Download") << "meterDownload" << QByteArray(SIGNAL(download())) << QVariantList {};
        QTest::newRow("Plot") << "showPlot" << QByteArray(SIGNAL(showPlot())) << QVariantList {};
        QTest::newRow("Table") << "showTable" << QByteArray(SIGNAL(showTable())) << QVariantList {};
        QTest::newRow("Zero") << "rezeroButton" << QByteArray(SIGNAL(reZero())) << QVariantList {};
    }

    void eachButtonEmitsOncePerClick()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, arguments);
        ShownPanel shown;
        // The SIGNAL() text of the row is passed as is, since QSignalSpy accepts that normalized
        // signature form.
        QSignalSpy spy(&shown.panel, signal.constData());
        QTest::mouseClick(button(shown.panel, qPrintable(name)), Qt::LeftButton);
        QCOMPARE(spy.size(), 1);
        // The spy records each emission's arguments as a QVariantList, compared whole with the
        // row's list.
        QCOMPARE(spy.at(0), arguments);
    }

    void streamAndRecordShowPauseWhileActive()
    {
        ShownPanel shown;
        QToolButton* play = button(shown.panel, "meterPlay");
        QToolButton* record = button(shown.panel, "meterRecord");
        QVERIFY(QTest::qWaitForWindowExposed(&shown.panel));
        // (30, 14) lies on Pause's right bar and beside Stream's triangle;
        // (24, 24) is Record's red dot and the gap between Pause's bars.
        QVERIFY(!nearlyWhite(play->grab().toImage().pixel(30, 14)));
        // Unchecked Record shows its red dot at (24, 24); once checked it shows Pause, and the
        // same point falls in the gap between the bars.
        QCOMPARE(qRed(record->grab().toImage().pixel(24, 24)) > 200, true);

        // set_buttons_state(stream, record): checking Stream swaps its picture for Pause, which
        // turns (30, 14) white.
        shown.panel.set_buttons_state(true, false);
        QVERIFY(play->isChecked());
        QVERIFY(nearlyWhite(play->grab().toImage().pixel(30, 14)));
        QVERIFY(!saveScreenshot(shown.panel, QStringLiteral("controlwidget-streaming")).isEmpty());
        shown.panel.set_buttons_state(false, true);
        QVERIFY(!play->isChecked());
        QVERIFY(record->isChecked());
        QVERIFY(qRed(record->grab().toImage().pixel(24, 24)) < 100);
        QVERIFY(nearlyWhite(record->grab().toImage().pixel(30, 14)));
        QVERIFY(!saveScreenshot(shown.panel, QStringLiteral("controlwidget-recording")).isEmpty());

        // Checking from code clicks nothing.
        QSignalSpy plays(&shown.panel, &ControlWidget::readyPlay);
        // Checking from code changes the buttons without emitting readyPlay.
        shown.panel.set_buttons_state(false, false);
        QCOMPARE(plays.size(), 0);
    }

    void periodList_data()
    {
        QTest::addColumn<float>("base");
        QTest::addColumn<QList<qint16>>("codes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("enabled");
        // Each text is base times code in seconds, and code 0 reads "Single": 0.1 * 600 = 60 s,
        // 0.001 * 250 = 0.25 s. The texts print like printf %g, so 0.00001 * 1 reads "1e-05 s". A
        // single code leaves nothing to choose and disables the list.
        QTest::newRow("single and two periods") << 0.1f << QList<qint16> { 0, 1, 10 }
                                                << QStringList { "Single", "0.1 s", "1 s" } << true;
        QTest::newRow("up to a minute") << 0.1f << QList<qint16> { 1, 5, 10, 600 }
                                        << QStringList { "0.1 s", "0.5 s", "1 s", "60 s" } << true;
        QTest::newRow("milliseconds") << 0.001f << QList<qint16> { 1, 250, 1000 }
                                      << QStringList { "0.001 s", "0.25 s", "1 s" } << true;
        QTest::newRow("six digits, then exponent") << 1.0f << QList<qint16> { 3600, 32767 }
                                                   << QStringList { "3600 s", "32767 s" } << true;
        QTest::newRow("tiny base") << 0.00001f << QList<qint16> { 1, 2 } << QStringList { "1e-05 s", "2e-05 s" }
                                   << true;
        QTest::newRow("one code") << 0.5f << QList<qint16> { 2 } << QStringList { "1 s" } << false;
    }

    void periodList()
    {
        QFETCH(float, base);
        QFETCH(QList<qint16>, codes);
        QFETCH(QStringList, texts);
        QFETCH(bool, enabled);
        ControlWidget panel;
        Properties meter = properties();
        meter.baseFreq = base;
        meter.avblFreqs = codes;
        Settings current = settings(range(1));
        // Also the panel's period is none of the codes, so init can select no entry.
        current.currFreq = 9999; // no entry: nothing is selected anew
        panel.init(meter, current);
        QComboBox* box = periods(panel);
        QCOMPARE(entries(box), texts);
        QCOMPARE(box->isEnabled(), enabled);
        // With no matching entry an enabled list has no current item (-1), while the disabled
        // one-entry list still shows its entry at 0.
        QCOMPARE(box->currentIndex(), enabled ? -1 : 0);
        // A disabled list swaps its arrow picture through the style sheet.
        if (!enabled)
            QVERIFY(box->styleSheet().contains(QLatin1String(":/GUI/icons/disabledComboarrow.png")));
    }

    // The range's own periods win over the meter's.
    void rangePeriodsComeFirst()
    {
        ControlWidget panel;
        Settings current = settings(range(1));
        // Codes on the range itself replace the meter's 0, 1 and 10: 0.1 * 5 = 0.5 s, 0.1 * 50 = 5
        // s.
        current.adcSetting.avblFreqs = { 5, 50 };
        panel.init(properties(), current);
        QCOMPARE(entries(periods(panel)), QStringList({ "0.5 s", "5 s" }));

        // When neither the range nor the meter has codes, init leaves the entries set earlier
        // through setAvblFreqs as they are.
        ControlWidget untouched;
        untouched.setAvblFreqs({ QStringLiteral("kept") });
        Properties noCodes = properties();
        noCodes.avblFreqs.clear();
        untouched.init(noCodes, settings(range(1)));
        QCOMPARE(entries(periods(untouched)), QStringList({ "kept" }));
    }

    void periodTextsIgnoreTheLocale()
    {
        // German writes 0.5 as "0,5". Both Qt's default locale and the C library's LC_NUMERIC are
        // switched, so either route to a decimal comma would show in the texts.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // setlocale with null only queries, and its returned text may be overwritten by the next
        // call, so it is copied into a std::string first.
        const char* oldNumeric = std::setlocale(LC_NUMERIC, nullptr);
        const std::string restore = oldNumeric ? oldNumeric : "C";
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QString text = ControlWidget::periodText(0.1f * 5);
        ControlWidget panel;
        panel.init(properties(), settings(range(1)));
        const QStringList texts = entries(periods(panel));
        // Both locales are put back before any comparison, because a failing QCOMPARE returns from
        // the slot and would leave German in force for later tests.
        std::setlocale(LC_NUMERIC, restore.c_str());
        QLocale::setDefault(QLocale::c());
        QCOMPARE(text, QStringLiteral("0.5 s"));
        QCOMPARE(texts, QStringList({ "Single", "0.1 s", "1 s" }));
    }

    void setFreqSelectsItsEntry()
    {
        ShownPanel shown;
        QComboBox* box = periods(shown.panel);
        // setFreq takes the period in seconds and selects the entry with that text; 0.1f * 10
        // finds "1 s" at index 2, just like 1.0f.
        QVERIFY(shown.panel.setFreq(1.0f));
        QCOMPARE(box->currentText(), QStringLiteral("1 s"));
        QVERIFY(shown.panel.setFreq(0.1f * 10));
        QCOMPARE(box->currentIndex(), 2);
        QVERIFY(shown.panel.setFreq(0.0f));
        QCOMPARE(box->currentText(), QStringLiteral("Single"));

        TraceRecorder traces;
        // 0.7 s has no entry, so setFreq returns false, leaves the last selection ("Single", index
        // 0) and traces its exit.
        QVERIFY(!shown.panel.setFreq(0.7f));
        QCOMPARE(box->currentIndex(), 0);
        QVERIFY(traces.contains(QStringLiteral("setFreq() exit false")));

        // Choosing the current entry sends nothing and blocks nothing.
        QSignalSpy freqs(&shown.panel, &ControlWidget::readySetFreq);
        // Index 0 is already current after setFreq(0.0f); count 3 and the standard tip below show
        // that no placeholder was added and nothing was blocked.
        choose(box, 0);
        QCOMPARE(freqs.size(), 0);
        QCOMPARE(box->count(), 3);
        QCOMPARE(button(shown.panel, "meterPlay")->toolTip(), QStringLiteral("Stream Data"));
    }

    void aPeriodChangeBlocksEveryControl()
    {
        ShownPanel shown;
        ControlWidget& panel = shown.panel;
        QComboBox* box = periods(panel);
        QSignalSpy freqs(&panel, &ControlWidget::readySetFreq);
        QSignalSpy plays(&panel, &ControlWidget::readyPlay);
        QSignalSpy stops(&panel, &ControlWidget::stop);

        // Picking "0.1 s" sends its code 1, not its index or seconds, and replaces the shown text
        // with the placeholder in a 7-point font.
        choose(box, 1);
        QCOMPARE(freqs.size(), 1);
        QCOMPARE(freqs.at(0).at(0).toInt(), 1);
        QCOMPARE(box->currentText(), ControlWidget::updatingText);
        QCOMPARE(box->font().pointSize(), 7);
        // Blocked controls stay enabled and carry the pending tool tip; clicks on them are
        // swallowed, as shown next.
        for (QWidget* control : tenControls(panel)) {
            QCOMPARE(control->toolTip(), QStringLiteral("Updating Meter Recording Interval"));
            QVERIFY(control->isEnabled());
        }
        // Stream is made uncheckable while a change is pending, so a click cannot leave it
        // checked.
        QVERIFY(!button(panel, "meterPlay")->isCheckable());
        QTest::mouseClick(button(panel, "meterPlay"), Qt::LeftButton);
        QTest::mouseClick(button(panel, "stopButton"), Qt::LeftButton);
        // A second choice while pending sends no further readySetFreq.
        choose(box, 2);
        QCOMPARE(plays.size(), 0);
        QCOMPARE(stops.size(), 0);
        QCOMPARE(freqs.size(), 1);

        // The meter's new settings end it.
        panel.setAdcSetting(0);
        // setFreq rebuilds the list without the placeholder, restores 10-point text and lets
        // clicks emit again.
        QVERIFY(panel.setFreq(0.1f));
        QCOMPARE(entries(box), QStringList({ "Single", "0.1 s", "1 s" }));
        QCOMPARE(box->currentText(), QStringLiteral("0.1 s"));
        QCOMPARE(box->font().pointSize(), 10);
        QTest::mouseClick(button(panel, "meterPlay"), Qt::LeftButton);
        QCOMPARE(plays.size(), 1);
        QCOMPARE(button(panel, "meterPlay")->toolTip(), QStringLiteral("Stream Data"));
    }

    // The meter gave a range change up: the panel is released without a new
    // range, and "Updating Meter..." stays in the list. It is no range.
    void aLeftoverPlaceholderIsNoRange()
    {
        ShownPanel shown;
        ControlWidget& panel = shown.panel;
        QComboBox* box = ranges(panel);
        QSignalSpy adcs(&panel, &ControlWidget::readySetAdc);
        // Index 2 of the three range labels goes out as readySetAdc(2), and the list shows the
        // placeholder.
        choose(box, 2);
        QCOMPARE(adcs.size(), 1);
        QCOMPARE(adcs.at(0).at(0).value<ushort>(), ushort(2));
        QCOMPARE(box->currentText(), ControlWidget::updatingText);
        QCOMPARE(panel.findChild<QComboBox*>(QStringLiteral("adcSettingsComboBox"))->toolTip(),
                 QStringLiteral("Updating Meter Range Setting"));

        // enableButtons releases the panel but leaves the placeholder behind as a fourth entry.
        panel.enableButtons(true, QStringLiteral("Ready"));
        QCOMPARE(box->count(), 4);
        // Choosing that leftover placeholder sends no range, and the count stays at 1.
        choose(box, 3);
        QCOMPARE(adcs.size(), 1);
        QSignalSpy plays(&panel, &ControlWidget::readyPlay);
        QTest::mouseClick(button(panel, "meterPlay"), Qt::LeftButton);
        QCOMPARE(plays.size(), 1);

        // A real range still goes out.
        choose(box, 1);
        QCOMPARE(adcs.size(), 2);
        QCOMPARE(adcs.at(1).at(0).value<ushort>(), ushort(1));
        // setAdcSetting drops the placeholder, leaving just the three labels with index 1 current.
        panel.setAdcSetting(1);
        QCOMPARE(entries(box), QStringList({ "2.000", "20.00", "200.0" }));
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(box->font().pointSize(), 10);
    }

    // The known entries belong to one panel: a replaced meter starts afresh.
    void aNewPanelForgetsTheOldIndexes()
    {
        // The old panel selects period index 1 and range index 2, then is destroyed. The fresh one
        // starts with no selection (currFreq 9999), and choosing those same indexes must still
        // send one signal each.
        const QList<QString> labels { QStringLiteral("2.000"), QStringLiteral("20.00"), QStringLiteral("200.0") };
        {
            ShownPanel old;
            QVERIFY(old.panel.setFreq(0.1f));
            old.panel.setAdcSetting(2);
        }
        ControlWidget fresh;
        Settings noEntry = settings(range(1));
        noEntry.currFreq = 9999;
        fresh.init(properties(), noEntry);
        fresh.setAdcSettingsList(labels);
        QSignalSpy freqs(&fresh, &ControlWidget::readySetFreq);
        QSignalSpy adcs(&fresh, &ControlWidget::readySetAdc);
        choose(periods(fresh), 1);
        QCOMPARE(freqs.size(), 1);
        // The period choice left the fresh panel pending; enableButtons releases it, so the range
        // choice is not swallowed.
        fresh.enableButtons(true);
        choose(ranges(fresh), 2);
        QCOMPARE(adcs.size(), 1);
    }

    void toolTips()
    {
        ShownPanel shown;
        ControlWidget& panel = shown.panel;
        // enableButtons(false) without a message keeps the standard tips; with a message, all ten
        // controls show it.
        panel.enableButtons(false);
        QCOMPARE(button(panel, "meterPlay")->toolTip(), QStringLiteral("Stream Data"));
        QCOMPARE(button(panel, "meterSave")->toolTip(), QStringLiteral("Save Data Set"));
        panel.enableButtons(false, QStringLiteral("Meter busy"));
        for (QWidget* control : tenControls(panel))
            QCOMPARE(control->toolTip(), QStringLiteral("Meter busy"));

        // The tips follow the play and record state as of the latest enableButtons(true), so each
        // state change below is followed by one.
        panel.enableButtons(true);
        panel.set_buttons_state(true, false);
        panel.enableButtons(true);
        QCOMPARE(button(panel, "meterPlay")->toolTip(), QStringLiteral("Pause Data Stream"));
        QCOMPARE(button(panel, "stopButton")->toolTip(), QStringLiteral("Stop Data Stream"));
        panel.set_buttons_state(false, true);
        panel.enableButtons(true);
        QCOMPARE(button(panel, "meterRecord")->toolTip(), QStringLiteral("Pause Recording Stream"));
        QCOMPARE(button(panel, "stopButton")->toolTip(), QStringLiteral("Stop Recording Stream"));
        const QStringList standard { "Record Data", "Save Data Set", "Download Data Sets", "Show Data Plot",
                                     "Show Data Table", "Auto Zero", "Set Data Recording Interval",
                                     "Set Measurement Range" };
        panel.set_buttons_state(false, false);
        panel.enableButtons(true);
        QStringList tips;
        for (const char* name : { "meterRecord", "meterSave", "meterDownload", "showPlot", "showTable", "rezeroButton" })
            tips.append(button(panel, name)->toolTip());
        tips << periods(panel)->toolTip() << ranges(panel)->toolTip();
        QCOMPARE(tips, standard);

        // Blocking unchecks: Stream shows its own picture until the state comes back.
        panel.set_buttons_state(true, false);
        // enableButtons(false) unchecks Stream even though the state said streaming.
        panel.enableButtons(false);
        QVERIFY(!button(panel, "meterPlay")->isChecked());
    }

    void optionalControls_data()
    {
        // Each meter flag shows or hides controls: possFileHead the Download button, remoteZero
        // the Zero button, varAdcSett the range list and its label.
        QTest::addColumn<bool>("memory");
        QTest::addColumn<bool>("zero");
        QTest::addColumn<bool>("rangesToo");
        QTest::newRow("all") << true << true << true;
        QTest::newRow("no memory") << false << true << true;
        QTest::newRow("no remote zero") << true << false << true;
        QTest::newRow("no ranges") << true << true << false;
        QTest::newRow("none") << false << false << false;
    }

    void optionalControls()
    {
        QFETCH(bool, memory);
        QFETCH(bool, zero);
        QFETCH(bool, rangesToo);
        ControlWidget panel;
        Properties meter = properties();
        meter.possFileHead = memory;
        meter.remoteZero = zero;
        meter.varAdcSett = rangesToo;
        panel.init(meter, settings(range(1)));
        // isVisible is false for every child of a hidden window, so the panel is shown first.
        panel.show();
        QCOMPARE(button(panel, "meterDownload")->isVisible(), memory);
        QCOMPARE(button(panel, "rezeroButton")->isVisible(), zero);
        QCOMPARE(ranges(panel)->isVisible(), rangesToo);
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("rangeLabel"))->isVisible(), rangesToo);
        QVERIFY(button(panel, "meterPlay")->isVisible());
    }

    void rangeListWidth()
    {
        ControlWidget panel;
        QComboBox* box = ranges(panel);
        panel.setAdcSettingsList({});
        QCOMPARE(box->count(), 0);
        // An empty list is the icon width plus 40 pixels wide; filling it adds the widest label's
        // advance.
        QCOMPARE(box->width(), box->iconSize().width() + 40);
        const QStringList labels { "2.000", "20.00 wide label", "200.0" };
        panel.setAdcSettingsList(labels);
        QCOMPARE(entries(box), labels);
        // Filling the list selects nothing.
        QCOMPARE(box->currentIndex(), -1);
        const int widest = QFontMetrics(box->font()).horizontalAdvance(labels.at(1));
        // Minimum equals maximum, so the width is fixed; for example, a 100-pixel label with a
        // 16-pixel icon gives 156.
        QCOMPARE(box->minimumWidth(), widest + box->iconSize().width() + 40);
        QCOMPARE(box->maximumWidth(), box->minimumWidth());
    }

    // The worker posts these two; they run in the panel's thread.
    void workerCallsArriveQueued()
    {
        ControlWidget panel;
        QSignalSpy sized(&panel, &ControlWidget::sizeChanged);
        QThread worker;
        worker.start();
        QObject poster;
        poster.moveToThread(&worker);
        // BlockingQueuedConnection runs the lambda in the worker thread and waits for it, so both
        // calls are posted before the thread is told to quit.
        QMetaObject::invokeMethod(&poster, [&panel] {
            QMetaObject::invokeMethod(&panel, "setAdcSettingsList", Qt::QueuedConnection,
                                      Q_ARG(QList<QString>, QList<QString>({ QStringLiteral("r1") })));
            // Calls queued to one receiver from one thread run in order, so expand follows
            // setAdcSettingsList.
            QMetaObject::invokeMethod(&panel, "expand", Qt::QueuedConnection);
        }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
        // The queued calls run only as this thread's event loop turns; QTRY_COMPARE spins it until
        // sizeChanged fires once.
        QTRY_COMPARE(sized.size(), 1);
        QCOMPARE(entries(ranges(panel)), QStringList({ "r1" }));
        // expand fixes the height at 170, up from the designed 145.
        QCOMPARE(panel.height(), 170);
        QCOMPARE(panel.minimumHeight(), 170);
        QCOMPARE(panel.maximumHeight(), 170);
    }

    void plotStyleAndZoomRequests()
    {
        ControlWidget panel;
        QSignalSpy styles(&panel, &ControlWidget::changePlotStyle);
        QSignalSpy zooms(&panel, &ControlWidget::resetZoom);
        // Both calls only pass requests on as signals; style 2 arrives as its int.
        panel.setPlotStyle(2);
        panel.resetPlotZoom();
        QCOMPARE(styles.size(), 1);
        QCOMPARE(styles.at(0).at(0).toInt(), 2);
        QCOMPARE(zooms.size(), 1);
    }

    void screenshot()
    {
        ShownPanel shown;
        shown.panel.setMeterName(QStringLiteral("Quenmark Meter"));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.panel));
        QVERIFY(!saveScreenshot(shown.panel, QStringLiteral("controlwidget")).isEmpty());
        // Picking a period leaves the panel pending, so the second picture shows the placeholder.
        choose(periods(shown.panel), 1);
        QVERIFY(!saveScreenshot(shown.panel, QStringLiteral("controlwidget-pending")).isEmpty());
    }
};

// TARNWICK_TEST_MAIN supplies main; the moc output is included because the Q_OBJECT class is
// declared in this .cpp.
TARNWICK_TEST_MAIN(ControlWidgetTest)
#include "tst_controlwidget.moc"
