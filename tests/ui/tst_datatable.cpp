/*
 * Tests DataTable, a dock widget that holds a read-only text area with six header cells above it.
 * The tests cover the form the table builds and how addLabels fills, sizes and stretches the
 * header cells. They check the padded comma-separated lines that get_table_line produces against
 * TableLineFormat::formatLine. They also cover how lines reach the text area directly, in batches,
 * or from an attached string through bulkLoad and addLineToTable, and what clear_data_set drops.
 * Helpers in the anonymous namespace find the child widgets by object name or class, and
 * TraceRecorder captures the trace lines logged while it lives so they can be compared exactly.
 */
#include "data/TableLineFormat.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/DataTable.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QtTest>

namespace {
// Collects the table's trace lines while it lives.

QPlainTextEdit* textArea(DataTable& table)
{
    // The lookup goes by object name, so every test that reads the text area depends on the form
    // keeping the name "dataTextBox".
    return table.findChild<QPlainTextEdit*>(QStringLiteral("dataTextBox"));
}

// The header cells in creation order, as the table keeps them.
QList<QFrame*> cellFrames(DataTable& table)
{
    QList<QFrame*> frames;
    // The search covers only direct children of the content widget, and the exact metaObject match
    // keeps out QFrame subclasses. Without that match, QLabel and the QPlainTextEdit (both QFrame
    // subclasses) would be counted as header cells.
    for (QFrame* frame : table.widget()->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (frame->metaObject() == &QFrame::staticMetaObject)
            frames.append(frame);
    }
    return frames;
}

QList<QLabel*> cellLabels(DataTable& table)
{
    QList<QLabel*> labels;
    // Every direct-child label except the one named "fieldLabel" counts as a header text, in child
    // order, so index i pairs with cellFrames(table).at(i).
    for (QLabel* label : table.widget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->objectName() != QLatin1String("fieldLabel"))
            labels.append(label);
    }
    return labels;
}

void showTable(DataTable& table)
{
    table.show();
    // Widths and visibility are only meaningful once the window is mapped. A failed QVERIFY here
    // returns from this helper only, not from the calling test.
    QVERIFY(QTest::qWaitForWindowExposed(&table));
}

// Long enough for a hundred thousand lines into the text area under the sanitizers on a busy machine.
constexpr int intakeLimitMs = 120000;

// Lines first .. first + count - 1, one number each, joined as a loader hands them over.
QString numbered(int first, int count)
{
    QStringList lines;
    // The range is first .. first + count - 1 with no trailing newline; for example, numbered(3,
    // 2) gives "3\n4".
    for (int i = first; i < first + count; ++i)
        lines.append(QString::number(i));
    return lines.join(QLatin1Char('\n'));
}

QStringList shownLines(DataTable& table)
{
    // An empty text area splits into one empty string, not an empty list.
    return textArea(table)->toPlainText().split(QLatin1Char('\n'));
}

// The right edge the stretched cell reaches: past the text area by the overhang.
int stretchedRight(DataTable& table)
{
    // Callers compare this with QRect::right() + 1, because right() is x + width - 1.
    return textArea(table)->width() + 10;
}
} // namespace

// QtTest runs each private slot as its own test, and each *_data slot supplies the rows for the
// slot of the same name.
class DataTableTest : public QObject
{
    Q_OBJECT
private slots:
    void formAndIcons()
    {
        DataTable table;
        QVERIFY(table.isHidden());
        QCOMPARE(table.windowTitle(), QStringLiteral("Data Table"));
        QCOMPARE(table.minimumSize(), QSize(259, 509));
        QCOMPARE(table.size(), QSize(500, 1060));
        QCOMPARE(table.font().family(), QStringLiteral("Arial"));
        QVERIFY(table.font().bold());
        QVERIFY(table.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(table.features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                     | QDockWidget::DockWidgetFloatable);
        QCOMPARE(table.styleSheet(),
                 QStringLiteral("QDockWidget {\n     border: 1px;\n"
                                "     titlebar-close-icon:url(:/GUI/icons/close.png);\n"
                                "     titlebar-normal-icon:url(:/GUI/icons/float.png);\n }\n\n"
                                " QDockWidget::close-button{\n"
                                "border: solid black;\nbackground-color:solid red;\nicon-size: 20px; \n}\n\n"
                                " QDockWidget::normal-button{\nborder: solid black;\nbackground-color:solid red;\n"
                                "icon-size: 20px; \n}"));
        QPlainTextEdit* text = textArea(table);
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(text->font().family(), QStringLiteral("Lucida Console"));
        // The block cap that drops the oldest lines in the keeps-newest tests comes from the text
        // area itself.
        QCOMPARE(text->maximumBlockCount(), DataTable::maxLines);
        // There are seven zero widths before any labels are added, although the form holds only
        // six header cells.
        QCOMPARE(table.getTextLens(), QList<quint32>({ 0, 0, 0, 0, 0, 0, 0 }));
        QCOMPARE(cellFrames(table).size(), 6);
        QCOMPARE(cellLabels(table).size(), 6);

        // The style sheet uses these resource icons at icon-size 20px, so each must load and be
        // exactly 20 by 20.
        for (const char* icon : { ":/GUI/icons/close.png", ":/GUI/icons/float.png" }) {
            const QPixmap pixmap { QString::fromLatin1(icon) };
            QVERIFY2(!pixmap.isNull(), icon);
            QCOMPARE(pixmap.size(), QSize(20, 20));
        }
    }

    void headerCellsStartAboveTheTextArea()
    {
        DataTable table;
        const QRect text = textArea(table)->geometry();
        const QList<QFrame*> frames = cellFrames(table);
        // The first cell sits one pixel left of the text area and 19 pixels above it, is 21 high,
        // and is a fifth of the text width minus one wide. For a text area at (10, 40) that is 250
        // wide, this gives QRect(9, 21, 49, 21).
        QCOMPARE(frames.first()->geometry(), QRect(text.x() - 1, text.y() - 19, text.width() / 5 - 1, 21));
        // Before any labels, each further cell is the first one shifted right by i cell widths, so
        // the six cells touch without gaps.
        for (int i = 1; i < frames.size(); ++i)
            QCOMPARE(frames.at(i)->geometry(), frames.first()->geometry().translated(i * frames.first()->width(), 0));
    }

    void twoLabelsSizeAndStretchTheHeader()
    {
        DataTable table;
        showTable(table);
        table.addLabels({ QStringLiteral("Time"), QStringLiteral("Field gauss") }, { 8, 4 }, { 3, 3 });

        // The expected widths follow first + second + 10 for each label: 8 + 3 + 10 = 21 and 4 + 3
        // + 10 = 17.
        QCOMPARE(table.getTextLens(), QList<quint32>({ 21, 17 }));
        const QList<QFrame*> frames = cellFrames(table);
        const QList<QLabel*> labels = cellLabels(table);
        QCOMPARE(labels.at(0)->text(), QStringLiteral("Time"));
        // The header shows "gauss" as "G"; headerUnitTexts covers the other unit rewrites.
        QCOMPARE(labels.at(1)->text(), QStringLiteral("Field G"));

        // The first cell is as wide as its widest content, 21 digits here.
        const int digits = textArea(table)->fontMetrics().horizontalAdvance(QString(21, QLatin1Char('0')));
        const int header = labels.at(0)->fontMetrics().horizontalAdvance(QStringLiteral("Time"));
        // The first cell is 5 pixels wider than the larger of its header text and its digit run.
        QCOMPARE(frames.at(0)->width(), qMax(digits, header) + 5);

        QCOMPARE(frames.at(1)->x(), frames.at(0)->x() + frames.at(0)->width());
        QCOMPARE(frames.at(1)->y(), frames.at(0)->y());
        QCOMPARE(labels.at(1)->x(), frames.at(1)->x() + 1);
        // The last cell in use is stretched to 10 pixels past the text area's width rather than
        // keeping its computed width.
        QCOMPARE(frames.at(1)->geometry().right() + 1, stretchedRight(table));
        QVERIFY(frames.at(1)->geometry().right() >= textArea(table)->geometry().right());
        QCOMPARE(labels.at(1)->width(), frames.at(1)->width());

        for (int i = 0; i < 6; ++i) {
            // Cells beyond the labels given are hidden and their labels stay blank.
            QCOMPARE(frames.at(i)->isVisible(), i < 2);
            if (i >= 2)
                QVERIFY(labels.at(i)->text().isEmpty());
        }
    }

    void headerUnitTexts_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        QTest::newRow("gauss") << "B gauss" << "B G";
        // "milligauss" becomes "mG"; the next row shows that "milli" is shortened even without
        // "gauss".
        QTest::newRow("milligauss") << "B milligauss" << "B mG";
        QTest::newRow("milli alone") << "millivolts" << "mvolts";
        // The matching is case-sensitive, so capitalised words pass through unchanged.
        QTest::newRow("case-sensitive") << "Gauss Milli" << "Gauss Milli";
    }

    void headerUnitTexts()
    {
        QFETCH(QString, label);
        QFETCH(QString, shown);
        DataTable table;
        table.addLabels({ QStringLiteral("Time"), label }, { 8, 1 }, { 3, 1 });
        QCOMPARE(cellLabels(table).at(1)->text(), shown);
    }

    void emptyLabelListLeavesTheHeader()
    {
        DataTable table;
        table.addLabels({ QStringLiteral("Time"), QStringLiteral("X") }, { 8, 1 }, { 3, 2 });
        TraceRecorder trace;
        // An empty name list keeps the widths and labels from the earlier call; the only effect is
        // one trace line recording the position list passed.
        table.addLabels({}, { 5 }, { 5 });
        QCOMPARE(table.getTextLens(), QList<quint32>({ 21, 13 }));
        QCOMPARE(cellLabels(table).at(1)->text(), QStringLiteral("X"));
        QCOMPARE(trace.lines(),
                 QStringList({ QStringLiteral("STATUS/DATATABLE: Adding labels, intpos = (5)") }));
    }

    void labelsPastTheSixthGetWidthsButNoCell()
    {
        DataTable table;
        table.resize(1200, 1060); // room for six cells
        showTable(table);
        QList<QString> names;
        for (int i = 0; i < 8; ++i)
            names.append(QStringLiteral("C%1").arg(i));
        // Eight names are passed but only six cells exist; the second list gives the last name 2 +
        // 2 + 10 = 14.
        table.addLabels(names, { 8, 1, 1, 1, 1, 1, 1, 2 }, { 3, 0, 0, 0, 0, 0, 0, 2 });

        QCOMPARE(table.getTextLens(), QList<quint32>({ 21, 11, 11, 11, 11, 11, 11, 14 }));
        const QList<QFrame*> frames = cellFrames(table);
        const QList<QLabel*> labels = cellLabels(table);
        for (int i = 0; i < 6; ++i) {
            QVERIFY(frames.at(i)->isVisible());
            QCOMPARE(labels.at(i)->text(), names.at(i));
        }
        // The sixth cell takes the stretch, so it ends up wider than the 30 it is shrunk to below.
        QVERIFY(frames.at(5)->width() > 30);
        QCOMPARE(frames.at(5)->geometry().right() + 1, stretchedRight(table));

        // Showing the table again stretches the last cell shown, not a seventh.
        TraceRecorder trace;
        // The cell is shrunk by hand so the check after hide and show proves that showing the
        // table stretches it again.
        frames.at(5)->resize(30, frames.at(5)->height());
        table.hide();
        table.show();
        QCOMPARE(frames.at(5)->geometry().right() + 1, stretchedRight(table));
        QVERIFY(trace.contains(QStringLiteral("level changed")));
    }

    void shortFormatListsCountAsZero()
    {
        DataTable table;
        table.addLabels({ QStringLiteral("Time"), QStringLiteral("A"), QStringLiteral("B") }, { 8 }, {});
        // Missing entries count as zero: 8 + 0 + 10 = 18 for the first label and 0 + 0 + 10 = 10
        // for each of the others.
        QCOMPARE(table.getTextLens(), QList<quint32>({ 18, 10, 10 }));
    }

    void lineLayout_data()
    {
        QTest::addColumn<QList<quint32>>("widths");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("line");
        // Each value is trimmed and right-aligned. Every field but the last pads to its width
        // minus one and then adds a comma; the last value pads to its full width. Here the first
        // field is 2 blanks + 11 characters + comma = 14, and the second is 5 blanks + "12.345" =
        // 11.
        QTest::newRow("comma inside the padded field")
            << QList<quint32>({ 14, 11 }) << QStringList({ "1:02:03.500", "12.345" })
            << QStringLiteral("  1:02:03.500,     12.345");
        QTest::newRow("values trimmed") << QList<quint32>({ 6, 4 }) << QStringList({ " 1.5 ", "\t2 " })
                                        << QStringLiteral("  1.5,   2");
        QTest::newRow("longer value written whole")
            << QList<quint32>({ 3, 4, 4 }) << QStringList({ "12345", "123456", "7" })
            << QStringLiteral("12345,123456,   7");
        // "c" reuses width 5 as a non-last field ("   c,"), and "d" as the last value pads to the
        // full 5 ("    d").
        QTest::newRow("extra values keep the last width")
            << QList<quint32>({ 4, 5 }) << QStringList({ "a", "b", "c", "d" }) << QStringLiteral("  a,   b,   c,    d");
        // "b" is the last value, so it pads to its full width of 5, and the third width goes
        // unused.
        QTest::newRow("fewer values end early") << QList<quint32>({ 4, 5, 6 }) << QStringList({ "a", "b" })
                                                << QStringLiteral("  a,    b");
        QTest::newRow("single value has no comma")
            << QList<quint32>({ 5 }) << QStringList({ "x" }) << QStringLiteral("    x");
        QTest::newRow("no widths, no padding")
            << QList<quint32>() << QStringList({ "a", "b" }) << QStringLiteral("a,b");
    }

    void lineLayout()
    {
        QFETCH(QList<quint32>, widths);
        QFETCH(QStringList, values);
        QFETCH(QString, line);
        QCOMPARE(TableLineFormat::formatLine(widths, values), line);

        DataTable table;
        // Setting textLens directly skips addLabels, so only the line layout is tested.
        table.textLens = widths;
        QCOMPARE(table.get_table_line(values), line);
    }

    void emptySampleListGivesAnEmptyLine()
    {
        DataTable table;
        table.textLens = { 14, 11 };
        TraceRecorder trace;
        // An empty list yields an empty string and one trace line; the call after it shows that
        // the widths are still in effect.
        QVERIFY(table.get_table_line({}).isEmpty());
        QCOMPARE(trace.lines(), QStringList({ QStringLiteral("STATUS/DATATABLE: Data Received = ()") }));
        QCOMPARE(table.get_table_line({ QStringLiteral("1:02:03.500"), QStringLiteral("12.345") }),
                 QStringLiteral("  1:02:03.500,     12.345"));
    }

    // The two tables of a meter format in turn; no line may carry another's text.
    void successiveLinesHoldOnlyTheirOwnText()
    {
        DataTable samples;
        DataTable peaks;
        samples.textLens = { 14, 11 };
        peaks.textLens = { 14, 11 };
        QString loaderText;
        // This table first writes a line into a loader string, so any text that stayed behind
        // between calls would show up in the lines compared below.
        peaks.attachString(&loaderText);
        peaks.addLineToTable({ QStringLiteral("9:99:99.999"), QStringLiteral("loader") });

        QCOMPARE(samples.get_table_line({ QStringLiteral("0:00:01.000"), QStringLiteral("1.5") }),
                 QStringLiteral("  0:00:01.000,        1.5"));
        QCOMPARE(peaks.get_table_line({ QStringLiteral("0:00:01.000"), QStringLiteral("2.5") }),
                 QStringLiteral("  0:00:01.000,        2.5"));
        QCOMPARE(samples.get_table_line({ QStringLiteral("0:00:02.000"), QStringLiteral("3") }),
                 QStringLiteral("  0:00:02.000,          3"));
    }

    void addLineAppendsParagraphs()
    {
        DataTable table;
        TraceRecorder trace;
        // Each addLine call becomes one paragraph, which is why blockCount equals the number of
        // calls.
        table.addLine(QStringLiteral("  0:00:01.000,        1.5"));
        table.addLine(QStringLiteral("second"));
        QCOMPARE(textArea(table)->blockCount(), 2);
        QCOMPARE(textArea(table)->toPlainText(), QStringLiteral("  0:00:01.000,        1.5\nsecond"));
        QVERIFY(trace.contains(QStringLiteral("STATUS/DATATABLE: add_line() = second")));
    }

    // A long stream or a large data set keeps the newest lines only.
    void keepsTheNewestLines()
    {
        DataTable table;
        QString text;
        const int extra = 3;
        text.reserve((DataTable::maxLines + extra) * 8);
        for (int i = 0; i < DataTable::maxLines + extra; ++i)
            text += QString::number(i) + QLatin1Char('\n');
        table.attachString(&text);
        QVERIFY(table.bulkLoad(qulonglong(DataTable::maxLines + extra)));
        table.addLine(QStringLiteral("live"));
        QPlainTextEdit* area = textArea(table);
        QCOMPARE(area->blockCount(), DataTable::maxLines);
        QCOMPARE(area->document()->firstBlock().text(), QString::number(extra + 1));
        QCOMPARE(area->document()->lastBlock().text(), QStringLiteral("live"));
    }

    // A loader's batches, more lines than the table keeps and handed over
    // faster than it shows them: the newest lines, in order, then a live line.
    void batchesKeepTheNewestLinesInOrder()
    {
        DataTable table;
        showTable(table);
        const int batch = 4000;
        const int total = DataTable::maxLines + 5 * batch;
        for (int first = 0; first < total; first += batch)
            table.addLine(numbered(first, batch));
        // Batches appear in the text area only as events are processed, so the test polls for the
        // last number, total - 1, for up to intakeLimitMs.
        QTRY_COMPARE_WITH_TIMEOUT(textArea(table)->document()->lastBlock().text(), QString::number(total - 1),
                                  intakeLimitMs);
        // Only the newest maxLines lines remain, in their original order.
        QCOMPARE(shownLines(table), numbered(total - DataTable::maxLines, DataTable::maxLines).split(QLatin1Char('\n')));

        table.addLine(QStringLiteral("live"));
        QCOMPARE(textArea(table)->blockCount(), DataTable::maxLines);
        // The live line pushes out the oldest kept line, so the first line becomes total -
        // maxLines + 1.
        QCOMPARE(textArea(table)->document()->firstBlock().text(), QString::number(total - DataTable::maxLines + 1));
        QCOMPARE(textArea(table)->document()->lastBlock().text(), QStringLiteral("live"));
    }

    // A line added while a batch still goes in comes after it; a clear drops
    // what still waits.
    void linesKeepTheirOrderAndAClearDropsTheRest()
    {
        DataTable table;
        showTable(table);
        table.addLine(numbered(0, 20000));
        table.addLine(QStringLiteral("live"));
        // "live" is added after a 20000-line batch, yet it must come last, behind every line of
        // that batch.
        QTRY_COMPARE_WITH_TIMEOUT(textArea(table)->document()->lastBlock().text(), QStringLiteral("live"), intakeLimitMs);
        QCOMPARE(shownLines(table), (numbered(0, 20000) + QStringLiteral("\nlive")).split(QLatin1Char('\n')));

        table.addLine(numbered(0, 20000));
        // The clear comes right after a batch is handed over. After one round of event processing,
        // only the line added after the clear remains.
        table.clear_data_set();
        table.addLine(QStringLiteral("after"));
        QCoreApplication::processEvents();
        QCOMPARE(shownLines(table), QStringList({ QStringLiteral("after") }));
    }

    void loaderLinesGoIntoTheAttachedString()
    {
        DataTable table;
        table.textLens = { 14, 11 };
        QString tableText;
        table.attachString(&tableText);
        TraceRecorder trace;
        table.addLineToTable({ QStringLiteral("1:02:03.500"), QStringLiteral("12.345") });
        // The string is compared only after flushStream, so the formatted line is checked once the
        // stream has written it out.
        table.flushStream();
        QCOMPARE(tableText, QStringLiteral("  1:02:03.500,     12.345"));
        QCOMPARE(trace.countStartingWith(QStringLiteral("ERROR/")), 0);
        QVERIFY(table.checkStreamStatus());

        // The loader empties its string itself; the next line starts afresh.
        tableText.clear();
        table.addLineToTable({ QStringLiteral("1:02:04.500"), QStringLiteral("1"), QStringLiteral("2") });
        table.flushStream();
        // The third value reuses the last width of 11: "1" pads to 10 plus a comma, and "2" pads
        // to 11.
        QCOMPARE(tableText, QStringLiteral("  1:02:04.500,         1,          2"));
        // The value and width mismatch is logged as an error, yet checkStreamStatus still reports
        // the stream as fine.
        QVERIFY(trace.contains(QStringLiteral("ERROR/BUFFER/LOAD: dataPoint(3)/fieldWidth(2) mismatch ")));
        QVERIFY(table.checkStreamStatus());
    }

    void bulkLoad_data()
    {
        QTest::addColumn<qulonglong>("len");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("trace");
        // Asking for 5 of 3 lines loads the 3 it has, returns false and logs the count it reached.
        // Asking for 2 loads only l1 and l2 and returns true.
        QTest::newRow("more than the stream holds")
            << qulonglong(5) << false << QStringLiteral("l1\nl2\nl3")
            << QStringLiteral("ERROR/TABLE: Trying to load but TextStream is out of data, len = 3");
        QTest::newRow("fewer than the stream holds") << qulonglong(2) << true << QStringLiteral("l1\nl2")
                                                     << QStringLiteral("STATUS/DATATABLE: Bulk loading complete");
    }

    void bulkLoad()
    {
        QFETCH(qulonglong, len);
        QFETCH(bool, result);
        QFETCH(QString, shown);
        QFETCH(QString, trace);
        DataTable table;
        // The trailing newline ends line three; it does not start a fourth line.
        QString text = QStringLiteral("l1\nl2\nl3\n");
        table.attachString(&text);
        TraceRecorder capture;
        QCOMPARE(table.bulkLoad(len), result);
        QCOMPARE(textArea(table)->toPlainText(), shown);
        QVERIFY2(capture.contains(trace), qPrintable(capture.lines().join('\n')));
    }

    void clearingAnEmptyTable()
    {
        DataTable table;
        TraceRecorder trace;
        table.clear_data_set();
        QVERIFY(textArea(table)->toPlainText().isEmpty());
        // Clearing logs the attached stream's text, which is empty here because no string is
        // attached, before it logs the status line.
        QCOMPARE(trace.lines(), QStringList({ QStringLiteral("Clearing data table text stream="),
                                                      QStringLiteral("STATUS/DATATABLE: Cleared") }));
    }

    void clearingDropsLinesAndStreamText()
    {
        DataTable table;
        table.addLine(QStringLiteral("a"));
        QString text = QStringLiteral("left over\n");
        table.attachString(&text);
        TraceRecorder trace;
        table.clear_data_set();
        QVERIFY(textArea(table)->toPlainText().isEmpty());
        QVERIFY(trace.contains(QStringLiteral("Clearing data table text stream=left over\n")));
        // The clear also empties the attached stream's text, so even a one-line bulkLoad then
        // fails.
        QVERIFY(!table.bulkLoad(1));
    }
};

TARNWICK_TEST_MAIN(DataTableTest)
#include "tst_datatable.moc"
