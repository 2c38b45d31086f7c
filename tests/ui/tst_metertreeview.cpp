/*
 * Exercises the meter tree view, a dock widget that stacks one number display per channel above a
 * control panel inside a list widget. Each test builds a view, calls init with meter properties
 * and settings from the panel fixture, and then inspects child widgets by object name through the
 * small lookup helpers below. The checks cover row order and geometry, the window title,
 * rebuilding when the channel count changes, short or oversized text lists, the queued init path,
 * label palettes, literal display of meter strings, data updates and a docked screenshot. Every
 * row check relies on the list holding the displays first and the control panel in its last row.
 */
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/ControlWidget.h"
#include "ui/MeterTreeView.h"
#include "ui/NumDisplay.h"

#include "PanelFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QTextEdit>

using namespace PanelFixture;

namespace {
// Looks up the list widget by its object name; callers dereference the result without a check, so
// the name must match the view's child exactly.
QListWidget* rows(MeterTreeView& view)
{
    return view.findChild<QListWidget*>(QStringLiteral("listWidget"));
}

// Reads the plain text of a named text edit inside a display; the value, sign, peak and unit
// fields are text edits here, not labels.
QString shown(NumDisplay* display, const char* field)
{
    return display->findChild<QTextEdit*>(QLatin1String(field))->toPlainText();
}

// The axis label is a QLabel, so its text is read through text() rather than toPlainText().
QString axisLabel(NumDisplay* display)
{
    return display->findChild<QLabel*>(QStringLiteral("axisLabel"))->text();
}

// Reads the field-type label, which shows texts such as DC or AC.
QString fieldType(NumDisplay* display)
{
    return display->findChild<QLabel*>(QStringLiteral("fieldTypeLabel"))->text();
}

// Rows 0..n-1 carry displays 0..n-1, the control panel comes last.
void checkRows(MeterTreeView& view, int displays)
{
    QListWidget* list = rows(view);
    QCOMPARE(view.display_list.size(), displays);
    // One extra row for the control panel: with 3 displays the list holds 4 items and item 3
    // carries the control widget.
    QCOMPARE(list->count(), displays + 1);
    for (int i = 0; i < displays; ++i)
        QCOMPARE(list->itemWidget(list->item(i)), static_cast<QWidget*>(view.display_list.at(i)));
    QCOMPARE(list->itemWidget(list->item(displays)), static_cast<QWidget*>(view.controlWidget));
    // The stored control item must be that same last row, not merely a row showing the same
    // widget.
    QCOMPARE(list->item(displays), view.controlItem);
}
} // namespace

class MeterTreeViewTest : public QObject
{
    Q_OBJECT
private slots:
    // A freshly constructed view is hidden, already owns a hidden control widget, has an empty
    // list and carries the dock title-bar icons in its style sheet; only init makes it visible.
    void builtHidden()
    {
        MeterTreeView view;
        QVERIFY(view.isHidden());
        QVERIFY(view.controlWidget);
        QVERIFY(view.controlWidget->isHidden());
        QCOMPARE(view.windowTitle(), QStringLiteral("DockWidget"));
        QCOMPARE(rows(view)->count(), 0);
        QVERIFY(view.styleSheet().contains(QLatin1String("titlebar-close-icon:url(:/GUI/icons/close.png);")));
        QVERIFY(view.styleSheet().contains(QLatin1String("titlebar-normal-icon:url(:/GUI/icons/float.png);")));
    }

    // Runs the layout test once for each channel count from one to six.
    void oneDisplayPerChannel_data()
    {
        QTest::addColumn<int>("channels");
        for (int n = 1; n <= 6; ++n)
            QTest::newRow(qPrintable(QStringLiteral("%1 channels").arg(n))) << n;
    }

    void oneDisplayPerChannel()
    {
        QFETCH(int, channels);
        MeterTreeView view;
        // range(n) sets the channel count; the axis labels, units and field types expected below
        // are the values these fixture settings carry.
        view.init(properties(), settings(range(channels)));
        checkRows(view, channels);
        QVERIFY(view.isVisible());
        QVERIFY(view.controlWidget->isVisible());
        for (int i = 0; i < channels; ++i) {
            NumDisplay* display = view.display_list.at(i);
            QVERIFY(display->isVisible());
            QCOMPARE(axisLabel(display), QStringLiteral("Field %1 (G)").arg(i + 1));
            QCOMPARE(shown(display, "unitsLabel"), QStringLiteral("G"));
            // Odd indexes expect AC and even ones DC: with 2 channels, display 0 shows DC and
            // display 1 shows AC.
            QCOMPARE(fieldType(display), i % 2 ? QStringLiteral("AC") : QStringLiteral("DC"));
            QCOMPARE(shown(display, "peakDataText"), QStringLiteral("0"));
        }
        // Stacked: each row directly below the one before.
        QListWidget* list = rows(view);
        // Starts from the first row's own y, so the loop checks that rows touch one another rather
        // than where the list begins.
        int y = list->itemWidget(list->item(0))->y();
        for (int i = 0; i < list->count(); ++i) {
            QWidget* row = list->itemWidget(list->item(i));
            QCOMPARE(row->y(), y);
            QCOMPARE(row->width(), 420);
            y += row->height();
        }
        // Each display adds 105 px and the fixed part adds 145: for 3 channels the content is 3 *
        // 105 + 145 = 460 px high.
        QCOMPARE(view.widget()->height(), channels * 105 + 145);
        QCOMPARE(list->width(), 420);
        QCOMPARE(view.minimumWidth(), 420);
    }

    // An empty serial leaves only the meter name; a non-empty one appends S/N:, the serial and the
    // version 2.1 carried by the default properties.
    void title_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("title");
        QTest::newRow("with serial") << "123" << "X S/N: 123 2.1";
        QTest::newRow("without serial") << "" << "X";
        // Placeholders such as %1 in the serial must appear literally in the title, not be
        // replaced by later arguments.
        QTest::newRow("percent signs stay") << "%1%2" << "X S/N: %1%2 2.1";
    }

    void title()
    {
        QFETCH(QString, serial);
        QFETCH(QString, title);
        MeterTreeView view;
        // The meter name X comes from the settings and is shown both in the window title and in
        // the control panel's name label.
        view.init(properties(QStringLiteral("GM"), serial), settings(range(2), QStringLiteral("X")));
        QCOMPARE(view.windowTitle(), title);
        QCOMPARE(view.controlWidget->findChild<QLabel*>(QStringLiteral("meterNameLabel"))->text(), QStringLiteral("X"));
    }

    // Shrinking from three to two channels keeps the first display object and relabels the rest
    // from the new headers; growing to five adds visible displays. refreshSize is called after
    // each rebuild, before the height is checked.
    void rebuildOnNewSettings()
    {
        MeterTreeView view;
        view.init(properties(), settings(range(3)));
        checkRows(view, 3);
        NumDisplay* first = view.display_list.at(0);

        AdcSetting two = range(2);
        // Header 0 is the time column, so display i takes header i + 1: display 1 gets By (mG).
        two.tableHeaders = { QStringLiteral("Time"), QStringLiteral("Bx (mG)"), QStringLiteral("By (mG)") };
        two.units = { QStringLiteral("mG"), QStringLiteral("mG") };
        view.refreshNumDispList(two);
        view.refreshSize();
        checkRows(view, 2);
        QCOMPARE(view.display_list.at(0), first);
        QCOMPARE(axisLabel(view.display_list.at(1)), QStringLiteral("By (mG)"));
        QCOMPARE(shown(view.display_list.at(1), "unitsLabel"), QStringLiteral("mG"));
        QCOMPARE(view.widget()->height(), 2 * 105 + 145);

        view.refreshNumDispList(range(5));
        view.refreshSize();
        checkRows(view, 5);
        QCOMPARE(view.display_list.at(4)->isVisible(), true);
        QCOMPARE(view.widget()->height(), 5 * 105 + 145);
    }

    // A second init with the same channel count logs that it is unnecessary and keeps both the
    // existing displays and the old title, yet the control widget still runs its own init and
    // shows the new name Y. A different count afterwards rebuilds the list.
    void secondInitWithTheSameCountStops()
    {
        MeterTreeView view;
        view.init(properties(), settings(range(3)));
        const QList<NumDisplay*> displays = view.display_list;
        // Created after the first init, so the traces searched below come from the second call.
        TraceRecorder traces;
        Properties renamed = properties();
        renamed.serial = QStringLiteral("999");
        view.init(renamed, settings(range(3), QStringLiteral("Y")));
        QVERIFY(traces.contains(QStringLiteral("STATUS/METER_TREE_VIEW: init() unnecessary")));
        QVERIFY(traces.contains(QStringLiteral("STATUS/CONTROLWIDGET: Init Complete")));
        QCOMPARE(view.windowTitle(), QStringLiteral("X S/N: 123 2.1"));
        QCOMPARE(view.controlWidget->findChild<QLabel*>(QStringLiteral("meterNameLabel"))->text(), QStringLiteral("Y"));
        QCOMPARE(view.display_list, displays);
        checkRows(view, 3);

        view.init(properties(), settings(range(1)));
        checkRows(view, 1);
    }

    // The texts come from the meter: short lists show empty texts.
    void shortListsShowEmpty()
    {
        // Three channels but only one unit, one data header and no field types: missing units and
        // headers become empty strings, while the field type falls back to DC.
        AdcSetting shortLists = range(3);
        shortLists.units = { QStringLiteral("G") };
        shortLists.tableHeaders = { QStringLiteral("Time"), QStringLiteral("Bx (G)") };
        shortLists.fieldTypes.clear();
        MeterTreeView view;
        view.init(properties(), settings(shortLists));
        checkRows(view, 3);
        QCOMPARE(shown(view.display_list.at(0), "unitsLabel"), QStringLiteral("G"));
        QCOMPARE(shown(view.display_list.at(2), "unitsLabel"), QString());
        QCOMPARE(axisLabel(view.display_list.at(0)), QStringLiteral("Bx (G)"));
        QCOMPARE(axisLabel(view.display_list.at(1)), QString());
        QCOMPARE(fieldType(view.display_list.at(2)), QStringLiteral("DC"));
    }

    // A header list of more columns than a meter can have leaves one header,
    // one unit and a channel count up to 255; the store keeps six channels.
    void tooManyColumns_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("displays");
        QTest::newRow("7 columns") << 7 << 6;
        QTest::newRow("256 columns, 255 channels") << 256 << 6;
        QTest::newRow("300 columns") << 300 << 6;
        // 257 columns give 256 channels, which wraps an 8-bit count to 0, so no displays are built
        // and only the control row remains.
        QTest::newRow("257 columns wrap to 0 channels") << 257 << 0;
    }

    void tooManyColumns()
    {
        QFETCH(int, columns);
        QFETCH(int, displays);
        QStringList headers { QStringLiteral("Time") };
        for (int i = 1; i < columns; ++i)
            headers.append(QStringLiteral("C%1 (V)").arg(i));
        AdcSetting malformed;
        // The headers arrive as one comma-joined string; the first entry is the time column, so 7
        // columns mean 6 channels.
        malformed.setTableHeaders(headers.join(QLatin1Char(',')));
        MeterTreeView view;
        view.init(properties(), settings(malformed));
        checkRows(view, displays);
        // When any display exists, the first one shows the text unit_error as its unit.
        if (displays > 0)
            QCOMPARE(shown(view.display_list.at(0), "unitsLabel"), QStringLiteral("unit_error"));
    }

    // For the RZT model the stream period combo offers only Single and is disabled.
    void singlePeriodForRzt()
    {
        MeterTreeView view;
        view.init(properties(QStringLiteral("RZT")), settings(range(1)));
        QComboBox* periods = view.controlWidget->findChild<QComboBox*>(QStringLiteral("streamFreqComboBox"));
        QCOMPARE(periods->count(), 1);
        QCOMPARE(periods->itemText(0), QStringLiteral("Single"));
        QVERIFY(!periods->isEnabled());
    }

    void updateData()
    {
        MeterTreeView view;
        view.init(properties(), settings(range(3)));
        // Each text goes through the display's setValue: the minus moves to the sign field and the
        // digits are right-aligned in eight characters, so "  -1.50" shows - and "    1.50".
        view.update_data({ "  -1.50", "   2.25", "   0.00" }, {});
        QCOMPARE(shown(view.display_list.at(0), "signLabel"), QStringLiteral("-"));
        QCOMPARE(shown(view.display_list.at(0), "dataText"), QStringLiteral("    1.50"));
        QCOMPARE(shown(view.display_list.at(1), "dataText"), QStringLiteral("    2.25"));
        QCOMPARE(shown(view.display_list.at(2), "peakDataText"), QStringLiteral("0"));

        // More texts than displays: none is handed out.
        view.update_data({ "9", "9", "9", "9" }, { "8", "8", "8", "8" });
        QCOMPARE(shown(view.display_list.at(1), "dataText"), QStringLiteral("    2.25"));
        QCOMPARE(shown(view.display_list.at(1), "peakDataText"), QStringLiteral("0"));

        // An empty value list leaves the values as they were while the two peaks are still handed
        // out, so each list is judged by its own length.
        view.update_data({}, { "+4.0", "-1.0" });
        QCOMPARE(shown(view.display_list.at(0), "peakSignLabel"), QStringLiteral("+"));
        QCOMPARE(shown(view.display_list.at(1), "peakDataText"), QStringLiteral("1.0"));
        QCOMPARE(shown(view.display_list.at(1), "dataText"), QStringLiteral("    2.25"));

        // clear_data resets every display's value to seven blanks and a 0.
        view.clear_data();
        for (NumDisplay* display : qAsConst(view.display_list))
            QCOMPARE(shown(display, "dataText"), QStringLiteral("       0"));
    }

    // With no displays, clear_data only writes a trace, and deleting by an index beyond the list
    // or by a null pointer leaves the list empty without failing.
    void clearWithoutDisplaysOnlyLogs()
    {
        TraceRecorder traces;
        MeterTreeView view;
        view.clear_data();
        QVERIFY(traces.contains(QStringLiteral("STATUS/METERTREEVIEW: Clearing data, list size = 0")));
        view.delNumDisplay(3);
        view.delNumDisplay(static_cast<NumDisplay*>(nullptr));
        QCOMPARE(rows(view)->count(), 0);
    }

    // The worker posts init with copies of its records.
    void initArrivesQueuedWithCopies()
    {
        // Posted through the meta-object with a queued connection, so init runs later from the
        // event loop; Q_ARG values are copied when the call is queued.
        MeterTreeView view;
        Properties meter = properties();
        Settings current = settings(range(2));
        QMetaObject::invokeMethod(&view, "init", Qt::QueuedConnection, Q_ARG(Properties, meter),
                                  Q_ARG(Settings, current));
        // Changed after posting: the view must still build 2 channels and show serial 123, which
        // proves the queued call holds its own copies.
        current.adcSetting = range(5);
        meter.serial = QStringLiteral("changed");
        // QTRY_COMPARE spins the event loop until the queued init has run.
        QTRY_COMPARE(view.display_list.size(), 2);
        QCOMPARE(view.windowTitle(), QStringLiteral("X S/N: 123 2.1"));
    }

    // Rows of a list take the list's Base role: their labels must still be white.
    void labelsStayWhiteInTheList()
    {
        MeterTreeView view;
        view.init(properties(), settings(range(1)));
        QList<QLabel*> labels = view.controlWidget->findChildren<QLabel*>();
        labels += view.display_list.at(0)->findChildren<QLabel*>();
        // Five labels in total across the control panel and one display; each must resolve its
        // foreground role to white, and a failure names the offending label.
        QCOMPARE(labels.size(), 5);
        for (QLabel* label : qAsConst(labels))
            QVERIFY2(label->palette().color(label->foregroundRole()) == QColor(Qt::white), qPrintable(label->objectName()));
    }

    void meterTextsArePlainText()
    {
        // Markup in the header, unit and meter name must be shown as written: the labels use plain
        // text format and the unit edit shows the raw characters.
        AdcSetting hostile = range(1);
        hostile.tableHeaders[1] = QStringLiteral("<img src=\"file:///etc/passwd\">B (G)");
        hostile.units[0] = QStringLiteral("<b>");
        MeterTreeView view;
        view.init(properties(), settings(hostile, QStringLiteral("<i>X</i>")));
        NumDisplay* display = view.display_list.at(0);
        QCOMPARE(axisLabel(display), hostile.tableHeaders.at(1));
        QCOMPARE(display->findChild<QLabel*>(QStringLiteral("axisLabel"))->textFormat(), Qt::PlainText);
        QCOMPARE(shown(display, "unitsLabel"), QStringLiteral("<b>"));
        QLabel* name = view.controlWidget->findChild<QLabel*>(QStringLiteral("meterNameLabel"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), QStringLiteral("<i>X</i>"));
    }

    void screenshot()
    {
        // Three channels with a third header and a PH field type, docked in a main window so its
        // title bar appears in the image.
        AdcSetting three = range(3);
        three.tableHeaders = { QStringLiteral("Time"), QStringLiteral("Bx (G)"), QStringLiteral("By (G)"),
                               QStringLiteral("Magnitude (G)") };
        three.fieldTypes = { QStringLiteral("DC"), QStringLiteral("DC"), QStringLiteral("PH") };
        // Docked, as the main window shows it: with its own title bar.
        QMainWindow window;
        auto* view = new MeterTreeView(&window);
        window.addDockWidget(Qt::LeftDockWidgetArea, view);
        window.setCentralWidget(new QWidget);
        window.resize(700, 900);
        window.show();
        view->init(properties(QStringLiteral("GM2"), QStringLiteral("40213"), QStringLiteral("3.07")),
                   settings(three, QStringLiteral("Quenmark GM2")));
        // Two gain choices with the second one selected, so the control panel shows a filled combo
        // in the image.
        view->controlWidget->setAdcSettingsList({ QStringLiteral("3.000"), QStringLiteral("30.00") });
        view->controlWidget->setAdcSetting(1);
        // The last peak is an over-range text, so that form is captured too.
        view->update_data({ "  12.34", " -0.51", "  12.35" }, { "+13.00", "-1.02", "1----.--" });
        view->controlWidget->set_buttons_state(true, false);
        // Grabs only once the window is exposed; a non-empty result from saveScreenshot counts as
        // success.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!saveScreenshot(*view, QStringLiteral("metertreeview")).isEmpty());
    }
};

// The moc include that follows supplies the Q_OBJECT code, needed because the test class is
// declared in this .cpp file.
TARNWICK_TEST_MAIN(MeterTreeViewTest)
#include "tst_metertreeview.moc"
