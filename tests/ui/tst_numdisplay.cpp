/*
 * Exercises a single number display: a 420 by 105 widget with a title bar, a value shown as a sign
 * plus right-aligned digits, a peak readout hidden until first used, a unit whose font shrinks
 * with its length, a field-type label, a channel colour swatch and a flashing alarm. Tests create
 * a display for a channel index, drive it through its setters and onPeakReceived, and read the
 * results back from named child widgets. Several cases show the widget and wait for it to be
 * exposed, because they measure laid-out text, compare rendered pixels or follow the alarm timer.
 * The two style strings below are the exact title styles expected when idle and when flashing red.
 */
#include "protocol/LegacyProtocol.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/ChannelColors.h"
#include "ui/NumDisplay.h"

#include <QAbstractTextDocumentLayout>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <memory>

namespace {
// Finds a named text edit; the value, sign, peak and unit fields are text edits, so labels, frames
// and buttons go through child instead.
QTextEdit* field(NumDisplay& display, const char* name)
{
    return display.findChild<QTextEdit*>(QLatin1String(name));
}

QString text(NumDisplay& display, const char* name)
{
    return field(display, name)->toPlainText();
}

// Typed lookup by object name for frames, labels, buttons, spin boxes and tool buttons.
template <typename T>
T* child(NumDisplay& display, const char* name)
{
    return display.findChild<T*>(QLatin1String(name));
}

// Title style expected at rest and after resetAlarm; it is compared as an exact string, so even
// spacing matters.
const char* const blueTitle =
    "background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 #037DCF, stop:1  #006BB3);";
// Title style expected during the red half of an alarm flash.
const char* const redTitle = "background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 red, stop:1  red);";
} // namespace

class NumDisplayTest : public QObject
{
    Q_OBJECT
private slots:
    // A new display is hidden, with its peak fields, threshold spin box and tool button hidden as
    // well, and the title frame in the idle blue style.
    void builtHiddenWithItsLayout()
    {
        NumDisplay display(0);
        QVERIFY(display.isHidden());
        QCOMPARE(display.size(), QSize(420, 105));
        QCOMPARE(display.minimumSize(), QSize(420, 20));
        QCOMPARE(display.maximumSize(), QSize(420, 110));
        for (const char* hidden : { "peakDataText", "peakSignLabel", "peakLabel" })
            QVERIFY2(field(display, hidden)->isHidden(), hidden);
        QVERIFY(child<QDoubleSpinBox>(display, "alarmTHLD")->isHidden());
        QVERIFY(child<QToolButton>(display, "toolButton")->isHidden());
        QCOMPARE(child<QFrame>(display, "titleFrame")->styleSheet(), QLatin1String(blueTitle));

        // 420 x 105: title 420 x 19, background 420 x 100 at (0, 19), threshold 81 x 19 at (299, 0).
        QCOMPARE(child<QFrame>(display, "titleFrame")->size(), QSize(420, 19));
        // The layout is fixed: the background starts just under the 19 px title.
        QCOMPARE(child<QFrame>(display, "bgFrame")->geometry(), QRect(0, 19, 420, 100));
        QCOMPARE(child<QDoubleSpinBox>(display, "alarmTHLD")->geometry(), QRect(299, 0, 81, 19));
        const QRect fieldType = child<QLabel>(display, "fieldTypeLabel")->geometry();
        QCOMPARE(fieldType.x(), 370);
        QCOMPARE(fieldType.size(), QSize(47, 15));
        // Only a lower bound, because the label moves further down when the unit's letters would
        // reach it, as the tests below check.
        QVERIFY(fieldType.y() >= 64);
        QCOMPARE(child<QLabel>(display, "axisLabel")->font().pointSize(), 11);
        // dataText is pinned to 280 px in both directions so the eight-character value field can
        // neither grow nor shrink.
        QCOMPARE(field(display, "dataText")->minimumWidth(), 280);
        QCOMPARE(field(display, "dataText")->maximumWidth(), 280);
    }

    // The field type sits under a two-letter unit's baseline, inside the display.
    void fieldTypeBelowTheValue()
    {
        NumDisplay display(0);
        display.setUnits(QStringLiteral("mG"));
        display.show();
        QVERIFY(QTest::qWaitForWindowExposed(&display));
        QFrame* background = child<QFrame>(display, "bgFrame");
        QTextEdit* unit = field(display, "unitsLabel");
        QCOMPARE(unit->font().pointSize(), 42);
        // Baseline in background coordinates: the unit edit's top mapped into bgFrame, plus the
        // document margin, plus the font ascent.
        const int baseline = unit->mapTo(background, QPoint(0, 0)).y() + int(unit->document()->documentMargin())
            + QFontMetrics(unit->font()).ascent();
        const QRect fieldType = child<QLabel>(display, "fieldTypeLabel")->geometry();
        // Within a few pixels of it: the display's bottom edge comes first.
        QVERIFY2(fieldType.top() >= baseline - 3, qPrintable(QStringLiteral("%1 < %2").arg(fieldType.top()).arg(baseline)));
        // The label's bottom, mapped back into the display, must still lie above the display's
        // lower edge.
        QVERIFY(background->mapTo(&display, fieldType.bottomLeft()).y() < display.height());
    }

    // The field type stays at 0.618 H, 64 px into the background, unless the
    // unit's letters would run into it there; then it goes under them.
    void fieldTypeKeepsClearOfTheUnit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<bool>("asDrawn");
        QTest::newRow("G") << "G" << true;
        QTest::newRow("V") << "V" << true;
        QTest::newRow("mOhm") << "mOhm" << true;
        QTest::newRow("ions/cc") << "ions/cc" << true;
        QTest::newRow("mG") << "mG" << false;
        QTest::newRow("mT") << "mT" << false;
    }
    void fieldTypeKeepsClearOfTheUnit()
    {
        QFETCH(QString, unit);
        QFETCH(bool, asDrawn);
        NumDisplay display(0);
        display.setUnits(unit);
        display.setFieldType(QStringLiteral("DC"));
        display.show();
        QVERIFY(QTest::qWaitForWindowExposed(&display));
        QFrame* background = child<QFrame>(display, "bgFrame");
        QLabel* fieldType = child<QLabel>(display, "fieldTypeLabel");
        // Rows marked asDrawn expect the default y of 64; mG and mT expect the label pushed lower.
        if (asDrawn)
            QCOMPARE(fieldType->y(), 64);
        else
            QVERIFY(fieldType->y() > 64);

        // The letters as the unit's document lays them out.
        QTextEdit* unitField = field(display, "unitsLabel");
        const QFontMetrics unitMetrics(unitField->font());
        // The viewport is where the document lays out its lines, so its origin is the reference
        // point for every line position below.
        const QPoint unitOrigin = unitField->viewport()->mapTo(background, QPoint(0, 0));
        QRect unitInk;
        // Builds the union of tight ink rectangles of every laid-out line: each line's text is
        // measured and placed at its block's origin plus the line's x and baseline.
        for (QTextBlock block = unitField->document()->begin(); block.isValid(); block = block.next()) {
            const QPointF blockAt = unitField->document()->documentLayout()->blockBoundingRect(block).topLeft();
            for (int i = 0; i < block.layout()->lineCount(); ++i) {
                const QTextLine line = block.layout()->lineAt(i);
                const QString text = block.text().mid(line.textStart(), line.textLength());
                const QPointF baseline = blockAt + QPointF(line.x(), line.y() + line.ascent());
                unitInk |= unitMetrics.tightBoundingRect(text).translated(unitOrigin + baseline.toPoint());
            }
        }
        // The field type's letters where its label paints them.
        const QFontMetrics typeMetrics(fieldType->font());
        // Reproduces where the label paints its text: the text size aligned within the contents
        // rect by the label's alignment, then the ink rectangle offset down by the ascent from
        // that box's top.
        const QRect box = QStyle::alignedRect(Qt::LeftToRight, fieldType->alignment(),
                                              typeMetrics.size(0, fieldType->text()), fieldType->contentsRect());
        const QRect typeInk = typeMetrics.tightBoundingRect(fieldType->text())
                                  .translated(fieldType->mapTo(background, box.topLeft()) + QPoint(0, typeMetrics.ascent()));
        QVERIFY(!unitInk.isEmpty());
        // A failure prints both rectangles, so the overlap can be read from the message.
        QVERIFY2(!unitInk.intersects(typeInk), qPrintable(QStringLiteral("unit %1,%2 %3x%4, field type %5,%6 %7x%8")
                                                              .arg(unitInk.x()).arg(unitInk.y()).arg(unitInk.width()).arg(unitInk.height())
                                                              .arg(typeInk.x()).arg(typeInk.y()).arg(typeInk.width()).arg(typeInk.height())));
        QVERIFY(background->mapTo(&display, typeInk.bottomLeft()).y() < display.height());
    }

    // setValue trims blanks, moves a leading minus to the sign field and left-pads the rest to
    // eight characters; a plus stays with the digits, longer texts are not cut, and an empty value
    // gives eight blanks. For example " 5.0 " trims to 5.0 and is padded with five blanks.
    void valueTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("digits");
        QTest::newRow("negative") << "-12.34" << "-" << "   12.34";
        QTest::newRow("blanks around") << " 5.0 " << " " << "     5.0";
        QTest::newRow("a plus stays") << "+1.0" << " " << "    +1.0";
        QTest::newRow("eight long") << "12345.67" << " " << "12345.67";
        QTest::newRow("nine long, no padding") << "123456.78" << " " << "123456.78";
        // Over-range text keeps its leading 1 and dashes: -1----.-- splits into - and 1----.--,
        // already eight characters long.
        QTest::newRow("over range") << "-1----.--" << "-" << "1----.--";
        // The protocol formatter's text for -3.5 must split like any other value, giving - and "
        // 3.50".
        QTest::newRow("formatter text") << LegacyProtocol::formatDisplayValue(-3.5f, 2, 4, 1000.0f) << "-"
                                        << "    3.50";
        QTest::newRow("empty") << "" << " " << "        ";
    }

    void valueTexts()
    {
        QFETCH(QString, value);
        QFETCH(QString, sign);
        QFETCH(QString, digits);
        NumDisplay display(0);
        display.setValue(value);
        QCOMPARE(text(display, "signLabel"), sign);
        QCOMPARE(text(display, "dataText"), digits);
    }

    // onPeakReceived trims the text and takes a leading plus or a single leading or trailing minus
    // as the sign, removing it from the digits, which are never padded; 1-2-3 with two inner minus
    // signs keeps a blank sign, and in +-2 the plus wins and -2 stays.
    void peakTexts_data()
    {
        QTest::addColumn<QString>("peak");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("digits");
        QTest::newRow("negative over range") << "-1----.--" << "-" << "1----.--";
        QTest::newRow("plus") << "+3.2" << "+" << "3.2";
        QTest::newRow("trailing minus") << "4.5-" << "-" << "4.5";
        QTest::newRow("two minus signs") << "1-2-3" << " " << "1-2-3";
        QTest::newRow("padded negative") << "   -7.50" << "-" << "7.50";
        QTest::newRow("plus wins over minus") << "+-2" << "+" << "-2";
        QTest::newRow("zero") << "0" << " " << "0";
    }

    // Any peak, even 0, unhides all three peak widgets.
    void peakTexts()
    {
        QFETCH(QString, peak);
        QFETCH(QString, sign);
        QFETCH(QString, digits);
        NumDisplay display(0);
        display.onPeakReceived(peak);
        for (const char* shown : { "peakDataText", "peakSignLabel", "peakLabel" })
            QVERIFY2(!field(display, shown)->isHidden(), shown);
        QCOMPARE(text(display, "peakSignLabel"), sign);
        QCOMPARE(text(display, "peakDataText"), digits);
    }

    // A field whose text stays is not laid out again; one whose text changes
    // shows it. The refresh hands every display its texts several times a
    // second, mostly the same.
    void onlyChangedFieldsAreLaidOut_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("changed");
        const QStringList none;
        QTest::newRow("same value") << "value 12.50" << "value 12.50" << none;
        QTest::newRow("same value, other blanks") << "value 12.50" << "value  12.50 " << none;
        QTest::newRow("new digits") << "value 12.50" << "value 12.75" << QStringList { "dataText" };
        QTest::newRow("new sign") << "value 12.50" << "value -12.50" << QStringList { "signLabel" };
        QTest::newRow("same peak") << "peak +3.2" << "peak +3.2" << none;
        QTest::newRow("new peak digits") << "peak +3.2" << "peak +3.3" << QStringList { "peakDataText" };
        QTest::newRow("new peak sign") << "peak +3.2" << "peak 3.2-" << QStringList { "peakSignLabel" };
        QTest::newRow("same over range") << "peak -1----.--" << "peak -1----.--" << none;
        QTest::newRow("into over range") << "peak +3.2" << "peak -1----.--"
                                         << QStringList { "peakSignLabel", "peakDataText" };
        QTest::newRow("out of over range") << "peak -1----.--" << "peak 3.2"
                                           << QStringList { "peakSignLabel", "peakDataText" };
    }
    void onlyChangedFieldsAreLaidOut()
    {
        QFETCH(QString, first);
        QFETCH(QString, then);
        QFETCH(QStringList, changed);
        NumDisplay display(0);
        display.show();
        QVERIFY(QTest::qWaitForWindowExposed(&display));
        // Test rows encode the call as "value <text>" or "peak <text>"; section(' ', 1) keeps
        // everything after the first space, including further blanks.
        const auto give = [&display](const QString& what) {
            const QString text = what.section(QLatin1Char(' '), 1);
            if (what.startsWith(QLatin1String("value")))
                display.setValue(text);
            else
                display.onPeakReceived(text);
        };
        give(first);
        const char* const fields[] = { "signLabel", "dataText", "peakSignLabel", "peakDataText" };
        std::map<QString, QString> before;
        // One spy per field on its document's contentsChanged, which counts any rewrite, even one
        // that sets identical text.
        std::map<QString, std::unique_ptr<QSignalSpy>> edits;
        for (const char* name : fields) {
            before[name] = text(display, name);
            edits[name] = std::make_unique<QSignalSpy>(field(display, name)->document(), &QTextDocument::contentsChanged);
        }
        give(then);
        // A second display that receives only the final text gives the reference look of that text
        // without any history.
        NumDisplay fresh(0);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        const QString shown = then.section(QLatin1Char(' '), 1);
        if (then.startsWith(QLatin1String("value")))
            fresh.setValue(shown);
        else
            fresh.onPeakReceived(shown);
        for (const char* name : fields) {
            const bool edited = changed.contains(QLatin1String(name));
            // A field's document may change exactly when the row lists it, and its text must
            // differ from before exactly then.
            QCOMPARE(edits[name]->count() > 0, edited);
            QCOMPARE(text(display, name) != before[name], edited);
            // What a display shows never depends on what it showed before.
            if (edited || then == first) {
                QCOMPARE(text(display, name), text(fresh, name));
                // Comparing grabbed pixels also catches layout or alignment differences that the
                // text alone would not show.
                QCOMPARE(field(display, name)->grab().toImage(), field(fresh, name)->grab().toImage());
            }
        }
    }

    // A text without letters keeps its order in the right-to-left peak field.
    void overRangePeakReadsLeftToRight()
    {
        NumDisplay display(0);
        display.onPeakReceived(QStringLiteral("1----.--"));
        display.show();
        QVERIFY(QTest::qWaitForWindowExposed(&display));
        QTextEdit* peak = field(display, "peakDataText");
        const QTextBlock block = peak->document()->firstBlock();
        QVERIFY(block.layout()->lineCount() > 0);
        const QTextLine line = block.layout()->lineAt(0);
        // Cursor x grows with position, so the 1 is drawn left of the dashes and the text reads
        // left to right.
        QVERIFY(line.cursorToX(0) < line.cursorToX(1));
        QVERIFY(line.cursorToX(1) < line.cursorToX(8));
        // Still against the field's right edge.
        QVERIFY(line.naturalTextWidth() < peak->viewport()->width());
        // A line narrower than the viewport that starts past x = 0 shows the text sitting toward
        // the right edge.
        QVERIFY(line.cursorToX(0) > 0);
    }

    void clearData()
    {
        NumDisplay display(0);
        display.setValue(QStringLiteral("-3.0"));
        display.onPeakReceived(QStringLiteral("+9.9"));
        // After clear_data the value shows seven blanks and 0 and the peak shows 0, each with a
        // blank sign.
        display.clear_data();
        QCOMPARE(text(display, "signLabel"), QStringLiteral(" "));
        QCOMPARE(text(display, "dataText"), QStringLiteral("       0"));
        QCOMPARE(text(display, "peakSignLabel"), QStringLiteral(" "));
        QCOMPARE(text(display, "peakDataText"), QStringLiteral("0"));
    }

    // The font steps down with length: 42 pt up to two characters, 32 for three, 24 for four and
    // 19 for five. 14 characters take 9 pt and break after the eighth with the ninth dropped, 15
    // take 6 pt on one line, and more than 96 fall to 1 pt.
    void units_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("shown");
        QTest::newRow("G") << "G" << 42 << "G";
        QTest::newRow("mG") << "mG" << 42 << "mG";
        QTest::newRow("empty") << "" << 42 << "";
        QTest::newRow("3 characters") << "kPa" << 32 << "kPa";
        QTest::newRow("4 characters") << "mbar" << 24 << "mbar";
        QTest::newRow("5 characters") << "gauss" << 19 << "gauss";
        QTest::newRow("14 characters, 9th dropped") << "ABCDEFGHIJKLMN" << 9 << "ABCDEFGH\nJKLMN";
        QTest::newRow("15 characters") << "ABCDEFGHIJKLMNO" << 6 << "ABCDEFGHIJKLMNO";
        QTest::newRow("longer than 96") << QString(120, QLatin1Char('u')) << 1 << QString(120, QLatin1Char('u'));
    }

    void units()
    {
        QFETCH(QString, units);
        QFETCH(int, points);
        QFETCH(QString, shown);
        NumDisplay display(0);
        display.setUnits(units);
        QTextEdit* unitsField = field(display, "unitsLabel");
        QCOMPARE(unitsField->font().pointSize(), points);
        QCOMPARE(unitsField->toPlainText(), shown);
        // The unit field stays visible even when its text is empty.
        QVERIFY(!unitsField->isHidden());
    }

    void labelsArePlainText()
    {
        NumDisplay display(0);
        const QString header = QStringLiteral("<img src=\"/etc/passwd\"><b>Field</b> (G)");
        // The axis label and field type are labels in plain text format, so the markup in the
        // header appears exactly as written.
        display.setAxisLabel(header);
        display.setFieldType(QStringLiteral("AC"));
        display.setUnits(QStringLiteral("<i>"));
        QLabel* axis = child<QLabel>(display, "axisLabel");
        QCOMPARE(axis->textFormat(), Qt::PlainText);
        QCOMPARE(axis->text(), header);
        QLabel* fieldType = child<QLabel>(display, "fieldTypeLabel");
        QCOMPARE(fieldType->textFormat(), Qt::PlainText);
        QCOMPARE(fieldType->text(), QStringLiteral("AC"));
        QCOMPARE(text(display, "unitsLabel"), QStringLiteral("<i>"));
    }

    // Each swatch is a vertical gradient from the channel colour to a darker shade; the rows give
    // the expected hex pair, and channel 6 wraps back to red.
    void swatch_data()
    {
        QTest::addColumn<int>("channel");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("bottom");
        // Each full component of 0xff becomes 0xd7, that is 255 - 40 = 215, in the lower stop.
        QTest::newRow("0 red") << 0 << "#ff0000" << "#d70000";
        QTest::newRow("1 green") << 1 << "#00ff00" << "#00d700";
        QTest::newRow("2 yellow") << 2 << "#ffff00" << "#d7d700";
        // Channel 5's top colour is read from ChannelColors so the swatch matches the plot; only
        // its darker stop is fixed here.
        QTest::newRow("5, the plot's sixth curve") << 5 << ChannelColors::forChannel(5).name() << "#d7d7d7";
        QTest::newRow("6 repeats the list") << 6 << "#ff0000" << "#d70000";
    }

    void swatch()
    {
        QFETCH(int, channel);
        QFETCH(QString, top);
        QFETCH(QString, bottom);
        NumDisplay display { uchar(channel) };
        QCOMPARE(child<QPushButton>(display, "axisColor")->styleSheet(),
                 QStringLiteral("background: qlineargradient( x1: 0, y1: 0, x2: 0, y2: 1, stop:0 %1, stop:1 %2); "
                                "border: 0px; margin: 0px; padding: 0px;")
                     .arg(top, bottom));
    }

    // The lower stop subtracts 40 from each component and clamps at 0: (39, 40, 200) gives #2728c8
    // on top and (0, 0, 160), written #0000a0, below.
    void darkerShadeClampsAtZero()
    {
        NumDisplay display(0);
        display.setAxisColor(QColor(39, 40, 200));
        QVERIFY(child<QPushButton>(display, "axisColor")->styleSheet().contains(
            QLatin1String("stop:0 #2728c8, stop:1 #0000a0)")));
    }

    // tripAlarm starts a 500 ms timer that alternates the title between red and blue; tripping
    // again keeps it running, and resetAlarm stops it and restores blue whatever phase it was in.
    void alarmFlashesEvery500ms()
    {
        NumDisplay display(2);
        QTimer* timer = display.findChild<QTimer*>();
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        display.tripAlarm();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 500);
        display.tripAlarm();
        QVERIFY(timer->isActive());

        QFrame* title = child<QFrame>(display, "titleFrame");
        // Waiting for red, then blue, then red again proves the timer toggles in both directions
        // and keeps going.
        QTRY_COMPARE_WITH_TIMEOUT(title->styleSheet(), QLatin1String(redTitle), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(title->styleSheet(), QLatin1String(blueTitle), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(title->styleSheet(), QLatin1String(redTitle), 2000);
        display.resetAlarm();
        QVERIFY(!timer->isActive());
        QCOMPARE(title->styleSheet(), QLatin1String(blueTitle));
        QVERIFY(child<QToolButton>(display, "toolButton")->styleSheet().contains(QLatin1String("#037DCF")));

        // Resetting an idle alarm changes nothing.
        display.resetAlarm();
        QVERIFY(!timer->isActive());
    }

    // A threshold outside the limits is clamped to the upper one: 75 with limits 50 and -50 shows
    // 50. Finishing the edit then emits setAlarm with that value and the display's channel 3.
    void thresholdGoesOutWithTheChannel()
    {
        NumDisplay display(3);
        display.setAlarmLimits(50.0f, -50.0f);
        display.setAlarmTHLD(75.0f);
        auto* threshold = child<QDoubleSpinBox>(display, "alarmTHLD");
        QCOMPARE(threshold->value(), 50.0);
        QSignalSpy alarm(&display, &NumDisplay::setAlarm);
        // Emitted directly, as if the user had finished editing the spin box.
        emit threshold->editingFinished();
        QCOMPARE(alarm.size(), 1);
        QCOMPARE(alarm.at(0).at(0).toFloat(), 50.0f);
        QCOMPARE(alarm.at(0).at(1).toInt(), 3);
    }

    // Clicking the extension button only writes a trace; no sizeChanged is emitted and the size
    // stays 420 by 105.
    void titleClicksOnlyLog()
    {
        TraceRecorder traces;
        NumDisplay display(0);
        display.show();
        QSignalSpy sized(&display, &NumDisplay::sizeChanged);
        QTest::mouseClick(child<QPushButton>(display, "toolButtonExt"), Qt::LeftButton);
        QVERIFY(traces.contains(QStringLiteral("STATUS/NUMDISPLAY: on_toolButtonExt_clicked()")));
        QCOMPARE(sized.size(), 0);
        QCOMPARE(display.size(), QSize(420, 105));
    }

    // Two images: channel 0 with a formatted negative value and an over-range peak, then channel 5
    // with an AC type and a positive peak, each shown alone in the same 420 by 105 frame.
    void screenshot()
    {
        QWidget frame;
        frame.resize(420, 105);
        auto* display = new NumDisplay(0, &frame);
        display->setAxisLabel(QStringLiteral("Field X (G)"));
        display->setUnits(QStringLiteral("G"));
        display->setFieldType(QStringLiteral("DC"));
        display->setValue(LegacyProtocol::formatDisplayValue(-1234.56f, 2, 4, 30000.0f));
        display->onPeakReceived(QStringLiteral("-1----.--"));
        display->show();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(!saveScreenshot(*display, QStringLiteral("numdisplay")).isEmpty());

        auto* second = new NumDisplay(5, &frame);
        second->setAxisLabel(QStringLiteral("Sum (mG)"));
        second->setUnits(QStringLiteral("mG"));
        second->setFieldType(QStringLiteral("AC"));
        second->setValue(QStringLiteral("   0.1250"));
        second->onPeakReceived(QStringLiteral("+12.500"));
        // The first display is hidden so only the second one appears in its image.
        display->hide();
        second->show();
        QVERIFY(!saveScreenshot(*second, QStringLiteral("numdisplay-channel6")).isEmpty());
    }
};

TARNWICK_TEST_MAIN(NumDisplayTest)
#include "tst_numdisplay.moc"
