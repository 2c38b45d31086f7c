/*
 * Tests DataManagerWidget, the dock that lists a meter's data sets, through its tree, progress
 * bar, buttons and check boxes found by object name, and through the signals it emits. Directories
 * arrive through add_data_set either as binary memory entries built by directoryEntry or as ASCII
 * "name,size" card lines, and listDirectory also ends the transfer as the meter controller would.
 * The tests check boxes, click rows and buttons, and watch the view, combine, save, transfer and
 * delete requests. The last tests call the panel from other threads and check that state changes
 * run in the panel's thread and that getters never return a record outside the list.
 */
#include "platform/ThreadCall.h"
#include "support/DirEntryBytes.h"
#include "support/ObjectInThread.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "ui/DataManagerWidget.h"
#include "ui/DataSetViewer.h"

#include <QAtomicInt>
#include <QCheckBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QMutex>
#include <QPixmap>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <memory>

using Rows = QList<qint32>;

namespace {
// Each lookup returns null for an unknown name; the tests use the result without checking.
QTreeWidget* tree(DataManagerWidget& panel)
{
    return panel.findChild<QTreeWidget*>(QStringLiteral("datasetTree"));
}
QProgressBar* bar(DataManagerWidget& panel)
{
    return panel.findChild<QProgressBar*>(QStringLiteral("downloadProgress"));
}
QToolButton* button(DataManagerWidget& panel, const char* name)
{
    return panel.findChild<QToolButton*>(QLatin1String(name));
}
QCheckBox* selectAll(DataManagerWidget& panel)
{
    return panel.findChild<QCheckBox*>(QStringLiteral("selectAllDownload"));
}
void clickSelectAll(DataManagerWidget& panel)
{
    // The click lands 8 pixels from the left at half height, not at the box's centre.
    QTest::mouseClick(selectAll(panel), Qt::LeftButton, {}, QPoint(8, selectAll(panel)->height() / 2));
}

// Texts of every column of one top-level row; the row must exist, since the item is not checked
// for null.
QStringList rowTexts(DataManagerWidget& panel, int row)
{
    QTreeWidgetItem* item = tree(panel)->topLevelItem(row);
    QStringList texts;
    for (int c = 0; c < tree(panel)->columnCount(); ++c)
        texts.append(item->text(c));
    return texts;
}

QStringList headerTexts(DataManagerWidget& panel)
{
    QStringList texts;
    for (int c = 0; c < tree(panel)->columnCount(); ++c)
        texts.append(tree(panel)->headerItem()->text(c));
    return texts;
}

// Four sets of the meter's memory: set numbers 10 to 13, 1000, 500, 300 and
// 200 records, DC, AC, PH, DC.
QByteArrayList fourMemorySets()
{
    // directoryEntry takes set number, field type code, page and record count, with 0, 1 and 2
    // listing as DC, AC and PH; the four sizes total 2000 records.
    return { directoryEntry(10, 0, 1, 1000), directoryEntry(11, 1, 40, 500), directoryEntry(12, 2, 80, 300),
             directoryEntry(13, 0, 120, 200) };
}

// A directory as it arrives, with the end of its transfer (the meter
// controller's part) played in.
void listDirectory(DataManagerWidget& panel, const QByteArrayList& entries,
                   LegacyProtocol::headerDataType type = LegacyProtocol::HEADER_BINARY)
{
    // disableView(false) re-enables the tree as the end of a transfer does, and processEvents lets
    // the resulting updates land.
    panel.add_data_set(entries, type);
    panel.disableView(false);
    QCoreApplication::processEvents();
}

QPoint rowTextPoint(QTreeWidget* view, int row)
{
    // Centre of the row's column 1, clear of the check box drawn in column 0.
    return view->visualRect(view->model()->index(row, 1)).center();
}

// Where the item delegate draws (and hit-tests) the row's check box.
QPoint checkBoxPoint(QTreeWidget* view, int row)
{
    // Rebuilds the style option the delegate would use, so that the style computes the indicator
    // rect the same way the view hit-tests it; without HasCheckIndicator there would be no
    // indicator rect.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(view->model()->index(row, 0));
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = view->topLevelItem(row)->text(0);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view).center();
}

void clickCheckBox(DataManagerWidget& panel, int row)
{
    QTest::mouseClick(tree(panel)->viewport(), Qt::LeftButton, {}, checkBoxPoint(tree(panel), row));
}

void clickRow(DataManagerWidget& panel, int row)
{
    QTest::mouseClick(tree(panel)->viewport(), Qt::LeftButton, {}, rowTextPoint(tree(panel), row));
}

Qt::CheckState checkState(DataManagerWidget& panel, int row)
{
    return tree(panel)->topLevelItem(row)->checkState(0);
}

// The panel docked in a main window, hidden until a directory (or the test) shows it.
struct Docked
{
    QMainWindow window;
    // The dock is created on the heap and handed to the window by addDockWidget; the window, as
    // its parent, deletes it. The reference spares the tests pointer syntax.
    DataManagerWidget& panel = *new DataManagerWidget;

    Docked()
    {
        window.addDockWidget(Qt::LeftDockWidgetArea, &panel);
        window.resize(900, 700);
        window.show();
        // A QVERIFY failure here only returns from the constructor; it is recorded and the test
        // body still runs.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class DataManagerTest : public QObject
{
    Q_OBJECT
private slots:
    void startsHiddenWithTheTreeDisabled()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        QVERIFY(panel.isHidden());
        QCOMPARE(panel.windowTitle(), QStringLiteral("Data Set Manager"));
        // The width is fixed at 252 for memory directories; only the height can grow.
        QCOMPARE(panel.minimumSize(), QSize(252, 349));
        QCOMPARE(panel.maximumSize(), QSize(252, 10000));
        QCOMPARE(panel.font().family(), QStringLiteral("Arial"));
        QVERIFY(!tree(panel)->isEnabled());
        QCOMPARE(tree(panel)->toolTip(), QStringLiteral("Click Download To View DataSets"));
        QVERIFY(bar(panel)->isHidden());
        QCOMPARE(bar(panel)->format(), QStringLiteral("Downloading Directory %p%"));
        QCOMPARE(headerTexts(panel), QStringList({ "Set Number", "Size", "Data Type" }));
        // Column widths for the three memory columns: 80 and 60 pixels, with the rest going to
        // Data Type.
        QCOMPARE(tree(panel)->columnWidth(0), 80);
        QCOMPARE(tree(panel)->columnWidth(1), 60);
        QCOMPARE(tree(panel)->header()->font().pixelSize(), 12);

        QVERIFY(button(panel, "meterDownload")->isEnabled());
        QVERIFY(button(panel, "combineButton")->isEnabled());
        QVERIFY(!button(panel, "downloadButton")->isEnabled());
        QVERIFY(!button(panel, "deleteButton")->isEnabled());
        QCOMPARE(button(panel, "meterDownload")->toolTip(), QStringLiteral("Download Data Sets From Meter"));
        QCOMPARE(button(panel, "downloadButton")->toolTip(), QStringLiteral("Save Data Sets"));
        QCOMPARE(button(panel, "combineButton")->toolTip(), QStringLiteral("Combine Data Sets"));
        QCOMPARE(button(panel, "deleteButton")->toolTip(), QStringLiteral("Delete Data Sets"));
        QVERIFY(button(panel, "deleteButton")->styleSheet().contains(":/GUI/icons/ZevoDeleteIcon2.png"));
        QCOMPARE(button(panel, "combineButton")->size(), QSize(48, 48));
        QVERIFY(bar(panel)->styleSheet().contains("background-color: #00182A"));
        // The combine and delete pictures in both states must exist at button size.
        for (const char* icon : { ":/GUI/icons/ZevoCombineData1.png", ":/GUI/icons/ZevoCombineData2.png",
                                  ":/GUI/icons/ZevoDeleteIcon1.png", ":/GUI/icons/ZevoDeleteIcon2.png" })
            QCOMPARE(QPixmap(QString::fromLatin1(icon)).size(), QSize(48, 48));
    }

    void dataSetViewerIsAnEmptyDock()
    {
        // The viewer is checked only for its designed object names, title and size.
        DataSetViewer viewer;
        QCOMPARE(viewer.objectName(), QStringLiteral("DataSetViewer"));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("DockWidget"));
        QCOMPARE(viewer.size(), QSize(400, 300));
        QCOMPARE(viewer.widget()->objectName(), QStringLiteral("dockWidgetContents"));
    }

    // The review's directory: three valid entries and one whose byte 9 marks it invalid.
    void memoryDirectoryListsValidEntriesAndDownloadsThemAll()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        QSignalSpy download(&panel, &DataManagerWidget::readyDownload);
        // Byte 9 of an entry carries its validity; 0x0F makes this one invalid, and it is dropped
        // with an error trace.
        QByteArray invalid = directoryEntry(9, 0, 0, 64);
        invalid[9] = char(0x0F);
        TraceRecorder trace;
        // The last entry's large set number, page and size must survive parsing unchanged.
        panel.add_data_set({ directoryEntry(1, 0, 1, 1000), invalid, directoryEntry(2, 1, 30, 17),
                             directoryEntry(8191, 2, 32767, 1048575) },
                           LegacyProtocol::HEADER_BINARY);

        // A non-empty directory shows the hidden dock.
        QVERIFY(panel.isVisible());
        QCOMPARE(headerTexts(panel), QStringList({ "Set Number", "Size", "Data Type" }));
        QCOMPARE(tree(panel)->topLevelItemCount(), 3);
        QCOMPARE(rowTexts(panel, 0), QStringList({ "1", "1000", "DC" }));
        QCOMPARE(rowTexts(panel, 1), QStringList({ "2", "17", "AC" }));
        QCOMPARE(rowTexts(panel, 2), QStringList({ "8191", "1048575", "PH" }));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(checkState(panel, row), Qt::Unchecked);
        QCOMPARE(tree(panel)->columnWidth(0), 80);
        QCOMPARE(tree(panel)->columnWidth(1), 60);
        QCOMPARE(panel.minimumWidth(), 252);
        QCOMPARE(panel.maximumWidth(), 252);

        // A memory directory is followed at once by one readyDownload for every valid row,
        // numbered 0 to 2 after the invalid entry is dropped.
        QCOMPARE(download.size(), 1);
        QCOMPARE(download.first().first().value<Rows>(), Rows({ 0, 1, 2 }));
        QVERIFY(trace.contains(QStringLiteral("ERROR/ADD_DIR: Data Set Number = 9, page number = -4096, size = 64")));
        QVERIFY(trace.contains(QStringLiteral("STATUS/DATAMANAGER/ADD_DIR: Headers parsed successfully, setlist size = 3")));
        QVERIFY(trace.contains(QStringLiteral("STATUS/DATAMANAGER: Downloading All Datasets")));
        // The download runs: the tree waits for it.
        QVERIFY(!tree(panel)->isEnabled());
        QVERIFY(!button(panel, "downloadButton")->isEnabled());
        QCOMPARE(bar(panel)->format(), QStringLiteral("Downloading Data Set %p%"));
        QCOMPARE(panel.getDataSetCount(), 3);
        // Row 2 is the fourth entry given, so indexes count the list, not the input.
        QCOMPARE(panel.getDataSetPage(2), qint64(32767));
    }

    // The review's SD directory "DATA01.CSV,2048;b.csv,999", one entry a line end longer.
    void cardDirectoryShowsNameAndKilobytes()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        // Card entries are name,size in bytes; the third has a trailing carriage return that must
        // not spoil its size.
        listDirectory(panel, { "DATA01.CSV,2048", "b.csv,999", "x.csv,2048\r" }, LegacyProtocol::HEADER_ASCII);

        QCOMPARE(tree(panel)->columnCount(), 2);
        QCOMPARE(headerTexts(panel), QStringList({ "File Name", "Size (KB)" }));
        // Sizes show in whole kilobytes: 2048 bytes reads "2", and anything below 1024, such as
        // 999, reads "<1".
        QCOMPARE(rowTexts(panel, 0), QStringList({ "DATA01.CSV", "2" }));
        QCOMPARE(rowTexts(panel, 1), QStringList({ "b.csv", "<1" }));
        QCOMPARE(rowTexts(panel, 2), QStringList({ "x.csv", "2" }));
        // The getter still returns the size in bytes.
        QCOMPARE(panel.getDataSetSize(2), qint64(2048));
        // Card lists widen the name column to 240 and the panel to 320, with the tree and bar
        // sized to match.
        QCOMPARE(tree(panel)->columnWidth(0), 240);
        QCOMPARE(panel.width(), 320);
        QCOMPARE(panel.minimumWidth(), 320);
        QCOMPARE(tree(panel)->width(), 303);
        QCOMPARE(bar(panel)->width(), 298);

        // A memory directory afterwards brings back the three columns and the narrow panel.
        listDirectory(panel, { directoryEntry(5, 1, 3, 99) });
        QCOMPARE(headerTexts(panel), QStringList({ "Set Number", "Size", "Data Type" }));
        QCOMPARE(rowTexts(panel, 0), QStringList({ "5", "99", "AC" }));
        QCOMPARE(panel.maximumWidth(), 252);
    }

    void emptyDirectoryEmitsNothing()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        QSignalSpy download(&panel, &DataManagerWidget::readyDownload);
        QByteArray invalid = directoryEntry(3, 0, 0, 10);
        invalid[9] = char(0x08);
        // An empty directory, and one whose entries all fail to parse or are invalid, leave no
        // rows, keep the dock hidden and request no download.
        panel.add_data_set({}, LegacyProtocol::HEADER_BINARY);
        panel.add_data_set({ invalid, QByteArray(12, '\x01') }, LegacyProtocol::HEADER_BINARY);
        QCOMPARE(tree(panel)->topLevelItemCount(), 0);
        QCOMPARE(panel.getDataSetCount(), 0);
        QVERIFY(panel.isHidden());
        QCOMPARE(download.size(), 0);
    }

    // A click on the box rebuilds the checked rows; a click on the row itself views it.
    void checkBoxesSelectSetsAndRowClicksView()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        QSignalSpy view(&panel, &DataManagerWidget::readyViewSelectedDataSet);
        QSignalSpy combine(&panel, &DataManagerWidget::readyCombine);

        // A click on the indicator toggles the check and views nothing.
        clickCheckBox(panel, 1);
        QCOMPARE(checkState(panel, 1), Qt::Checked);
        QCOMPARE(view.size(), 0);
        // A click on the text of a checked row views only that row and keeps it checked.
        clickRow(panel, 1);
        QCOMPARE(checkState(panel, 1), Qt::Checked);
        QCOMPARE(view.size(), 1);
        // takeFirst empties the spy, so later counts start from zero.
        QCOMPARE(view.takeFirst().first().value<Rows>(), Rows({ 1 }));
        clickRow(panel, 2);
        QCOMPARE(view.takeFirst().first().value<Rows>(), Rows({ 2 }));

        clickCheckBox(panel, 3);
        // Combine sends the checked rows in row order, 1 then 3.
        QTest::mouseClick(button(panel, "combineButton"), Qt::LeftButton);
        QCOMPARE(combine.size(), 1);
        QCOMPARE(combine.first().first().value<Rows>(), Rows({ 1, 3 }));

        // Unchecking a box is a box click too.
        clickCheckBox(panel, 1);
        QCOMPARE(checkState(panel, 1), Qt::Unchecked);
        // Unchecking row 1 through its box viewed nothing, so the spy, emptied twice above, is
        // still at zero.
        QCOMPARE(view.size(), 0);
        clickRow(panel, 1);
        QCOMPARE(view.size(), 1);
    }

    // Select All does not rebuild the checked rows, so the next row click does.
    void selectAllThenRowClickRebuildsFirst()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        QSignalSpy view(&panel, &DataManagerWidget::readyViewSelectedDataSet);
        // Select All checks every row but does not rebuild the list of checked rows.
        clickSelectAll(panel);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(checkState(panel, row), Qt::Checked);
        // This click is spent on the rebuild and views nothing.
        clickRow(panel, 2);
        QCOMPARE(view.size(), 0);
        // Rebuilding prepared the bar for the four sets' 2000 records.
        QVERIFY(bar(panel)->isVisible());
        // The bar's maximum is the record total of the checked sets: 1000 + 500 + 300 + 200 =
        // 2000.
        QCOMPARE(bar(panel)->maximum(), 2000);
        // With the list rebuilt, a second click on the row views it.
        clickRow(panel, 2);
        QCOMPARE(view.size(), 1);

        // Preparing the bar unticked the box (the rows stay checked); two
        // clicks tick it and untick every row.
        QVERIFY(!selectAll(panel)->isChecked());
        clickSelectAll(panel);
        clickSelectAll(panel);
        QCOMPARE(checkState(panel, 0), Qt::Unchecked);
    }

    void rowWithoutSetNumberIsNotViewed()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        QSignalSpy view(&panel, &DataManagerWidget::readyViewSelectedDataSet);
        // A first column that is not a number makes the view request fail with an error trace.
        tree(panel)->topLevelItem(0)->setText(0, QStringLiteral("garbled"));
        TraceRecorder trace;
        clickRow(panel, 0);
        QVERIFY(trace.contains(QStringLiteral("ERROR/VIEW: Item set number not found")));
        QCOMPARE(view.size(), 0);

        // A file name is no number, and is viewed.
        listDirectory(panel, { "A.CSV,10" }, LegacyProtocol::HEADER_ASCII);
        clickRow(panel, 0);
        QCOMPARE(view.size(), 1);
    }

    void saveRequestsEveryCheckedSetInRowOrder()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        QSignalSpy save(&panel, &DataManagerWidget::ready_save_data_set);
        QSignalSpy transfer(&panel, &DataManagerWidget::readyTransferDataSet);

        // With nothing checked, Save emits nothing and keeps the bar hidden.
        QTest::mouseClick(button(panel, "downloadButton"), Qt::LeftButton);
        QCOMPARE(save.size(), 0);
        QVERIFY(bar(panel)->isHidden());

        clickCheckBox(panel, 1);
        clickCheckBox(panel, 0);
        // resetProgress clears earlier bar state before the save.
        panel.resetProgress();
        QTest::mouseClick(button(panel, "downloadButton"), Qt::LeftButton);
        QVERIFY(bar(panel)->isVisible());
        // Rows 0 and 1 checked: 1000 + 500 = 1500 records. The requests follow row order, each as
        // set number and record count.
        QCOMPARE(bar(panel)->maximum(), 1500);
        QCOMPARE(bar(panel)->value(), 0);
        QCOMPARE(save.size(), 2);
        QCOMPARE(save.at(0), QVariantList({ 10u, 1000u }));
        QCOMPARE(save.at(1), QVariantList({ 11u, 500u }));
        QCOMPARE(transfer.size(), 0);

        // For a card directory, Save transfers each checked file by name and sends no save by set
        // number.
        listDirectory(panel, { "DATA01.CSV,2048", "b.csv,999" }, LegacyProtocol::HEADER_ASCII);
        clickCheckBox(panel, 1);
        QTest::mouseClick(button(panel, "downloadButton"), Qt::LeftButton);
        QCOMPARE(transfer.size(), 1);
        QCOMPARE(transfer.first().first().toString(), QStringLiteral("b.csv"));
        QCOMPARE(save.size(), 2);
    }

    void progressMovesAndResets()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        panel.show();
        QCoreApplication::processEvents();
        QToolButton* buttons = button(panel, "meterDownload");
        // The buttons' vertical position is compared with this after each show and hide of the
        // bar.
        const int buttonsAt = buttons->mapTo(&panel, QPoint()).y();

        // setProgMax shows the bar, sets its maximum and zeroes the value.
        panel.setProgMax(100);
        QVERIFY(bar(panel)->isVisible());
        QCOMPARE(bar(panel)->maximum(), 100);
        QCOMPARE(bar(panel)->value(), 0);
        // incrementProgress adds to the value: 30 + 30 = 60.
        panel.incrementProgress(30);
        panel.incrementProgress(30);
        QCOMPARE(bar(panel)->value(), 60);
        // setProgBarNum puts the set number into the format; text() fills %p% with 60 of 100.
        panel.setProgBarNum(12);
        QCOMPARE(bar(panel)->format(), QStringLiteral("Downloading Data Set #12 %p%"));
        QCOMPARE(bar(panel)->text(), QStringLiteral("Downloading Data Set #12 60%"));
        // The bar's row keeps its height whether the bar shows or not.
        QCoreApplication::processEvents();
        QCOMPARE(buttons->mapTo(&panel, QPoint()).y(), buttonsAt);

        // resetProgress hides and zeroes the bar and also unticks Select All.
        selectAll(panel)->setChecked(true);
        panel.resetProgress();
        QVERIFY(bar(panel)->isHidden());
        QCOMPARE(bar(panel)->value(), 0);
        QVERIFY(!selectAll(panel)->isChecked());
        QCoreApplication::processEvents();
        QCOMPARE(buttons->mapTo(&panel, QPoint()).y(), buttonsAt);

        // Counting starts again from nothing.
        panel.incrementProgress(5);
        // The first increment after a reset shows the bar again: 0 + 5 = 5.
        QVERIFY(bar(panel)->isVisible());
        QCOMPARE(bar(panel)->value(), 5);
        panel.setProgBarMessage(QStringLiteral("Combining %p%"));
        QCOMPARE(bar(panel)->format(), QStringLiteral("Combining %p%"));
        // Called with its default argument, setProgMax still zeroes the value.
        panel.setProgMax();
        QCOMPARE(bar(panel)->value(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(buttons->mapTo(&panel, QPoint()).y(), buttonsAt);
    }

    // A count of nothing (a load from disk reports none) shows no progress.
    void nothingCountedShowsNoProgress()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        panel.show();
        panel.resetProgress();
        // An increment of 0 leaves a reset bar hidden; 3 shows it.
        panel.incrementProgress(0);
        QVERIFY(bar(panel)->isHidden());
        panel.incrementProgress(3);
        QVERIFY(bar(panel)->isVisible());
        QCOMPARE(bar(panel)->value(), 3);
    }

    void bufferingIgnoresTheCommands()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        clickCheckBox(panel, 0);
        QSignalSpy combine(&panel, &DataManagerWidget::readyCombine);
        QSignalSpy view(&panel, &DataManagerWidget::readyViewSelectedDataSet);

        // While buffering, Save and Delete are disabled with tips that ask for a download first,
        // the bar shows, and Combine and row clicks emit nothing.
        panel.setBuffering(true);
        QVERIFY(!button(panel, "downloadButton")->isEnabled());
        QVERIFY(!button(panel, "deleteButton")->isEnabled());
        QCOMPARE(button(panel, "downloadButton")->toolTip(), QStringLiteral("Download Data Sets To Enable Save"));
        QCOMPARE(button(panel, "deleteButton")->toolTip(), QStringLiteral("Download Data Sets To Enable Delete"));
        QVERIFY(bar(panel)->isVisible());
        QTest::mouseClick(button(panel, "combineButton"), Qt::LeftButton);
        clickRow(panel, 0);
        QCOMPARE(combine.size(), 0);
        QCOMPARE(view.size(), 0);

        // Once buffering ends, the buttons come back with the singular tips, the bar hides, and
        // Combine acts on the row checked before.
        panel.setBuffering(false);
        QVERIFY(button(panel, "deleteButton")->isEnabled());
        QCOMPARE(button(panel, "downloadButton")->toolTip(), QStringLiteral("Save Data Set"));
        QCOMPARE(button(panel, "deleteButton")->toolTip(), QStringLiteral("Delete Data Set"));
        QVERIFY(bar(panel)->isHidden());
        QTest::mouseClick(button(panel, "combineButton"), Qt::LeftButton);
        QCOMPARE(combine.size(), 1);
        QCOMPARE(tree(panel)->toolTip(), QStringLiteral("View DataSet"));
    }

    void downloadButtonClearsAndAsksForTheDirectory()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        QSignalSpy download(&panel, &DataManagerWidget::download);
        // Download asks for a new directory, empties the tree and records at once, and puts the
        // bar back to its directory text.
        QTest::mouseClick(button(panel, "meterDownload"), Qt::LeftButton);
        QCOMPARE(download.size(), 1);
        QCOMPARE(tree(panel)->topLevelItemCount(), 0);
        QCOMPARE(panel.getDataSetCount(), 0);
        QCOMPARE(bar(panel)->format(), QStringLiteral("Downloading Directory %p%"));
    }

    // The rows a Delete hands out are the rows checked at the click, however
    // long the receiver takes to get to them.
    void deleteListIsTheRowsCheckedAtTheClick()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        // readyDelete reaches a receiver in another thread through the queue; the mutex guards
        // received, which this thread reads after delivery.
        ObjectInThread worker; // the meter controller's thread
        QMutex mutex;
        Rows received;
        QAtomicInt deliveries(0);
        connect(&panel, &DataManagerWidget::readyDelete, worker.object, [&](Rows rows) {
            QMutexLocker lock(&mutex);
            received = rows;
            deliveries.fetchAndAddOrdered(1);
        });

        clickCheckBox(panel, 1);
        clickCheckBox(panel, 3);
        QSemaphore busy;
        // The worker thread is held on the semaphore, so readyDelete waits in its queue while a
        // third box is checked. The delivered list must still be 1 and 3: the rows are taken when
        // the signal is emitted.
        ThreadCall::invoke(worker.object, [&busy] { busy.acquire(); });
        QTest::mouseClick(button(panel, "deleteButton"), Qt::LeftButton);
        clickCheckBox(panel, 2);
        QCOMPARE(checkState(panel, 2), Qt::Checked);
        busy.release();

        // QTRY_COMPARE polls while processing events until the held delivery runs.
        QTRY_COMPARE(deliveries.loadAcquire(), 1);
        QMutexLocker lock(&mutex);
        QCOMPARE(received, Rows({ 1, 3 }));
    }

    void gettersGuardBadIndexes()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        // With no list, getDataSet gives an empty entry; the getters give -1 for memory type,
        // size, number and page, 0 for field type and range index, and an empty name.
        QCOMPARE(panel.getDataSet(0).size, qint64(0));
        QCOMPARE(panel.getDataSet(5).memType, 0);
        QVERIFY(panel.getDataSetName(0).isEmpty());
        QCOMPARE(panel.getDataSetMemType(0), -1);
        QCOMPARE(panel.getDataSetSize(0), qint64(-1));
        QCOMPARE(panel.getDataSetNumber(0), qint64(-1));
        QCOMPARE(panel.getDataSetPage(0), qint64(-1));
        QCOMPARE(int(panel.getDataSetFieldType(0)), 0);
        QCOMPARE(int(panel.getDataSetAdcIndex(0)), 0);
        QVERIFY(panel.getDataSetIndexes().isEmpty());

        // -2 & 0x7FFF is 0x7FFE (32766), the page given to the second entry; the fifth argument is
        // the range index.
        listDirectory(panel, { directoryEntry(10, 1, 7, 1000, 3), directoryEntry(11, 2, -2 & 0x7FFF, 500, 5) });
        QCOMPARE(panel.getDataSetIndexes(), Rows({ 0, 1 }));
        // getDataSet gives the last entry (set 11) for an index past the end, but an empty entry
        // for a negative one.
        QCOMPARE(panel.getDataSet(99).setNumber, qint16(11));
        QCOMPARE(panel.getDataSet(-1).setNumber, qint16(0));
        QCOMPARE(panel.getDataSetNumber(1), qint64(11));
        QCOMPARE(panel.getDataSetPage(1), qint64(0x7FFE));
        QCOMPARE(int(panel.getDataSetAdcIndex(0)), 3);
        QCOMPARE(int(panel.getDataSetFieldType(1)), 2);
        // Memory rows have memory type 0, unlike the -1 for a bad index.
        QCOMPARE(panel.getDataSetMemType(1), 0);
        QCOMPARE(panel.getDataSetMemType(-1), -1);
        QCOMPARE(panel.getDataSetSize(2), qint64(-1));
        // uint(-1) is 4294967295, past the end, so -1 as well.
        QCOMPARE(panel.getDataSetSize(uint(-1)), qint64(-1));
        QVERIFY(panel.getDataSetName(2).isEmpty());
    }

    void setSettingsCopiesAtMostSixRanges()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        // setSettings keeps the first six minimums and maximums and drops the rest.
        panel.setSettings(1, { 1, 2, 3, 4, 5, 6, 7 }, { 11, 12, 13, 14, 15, 16, 17, 18 });
        DataSetEntry entry = panel.getDataSet(1);
        QCOMPARE(entry.minRanges, (std::array<float, 6> { 1, 2, 3, 4, 5, 6 }));
        QCOMPARE(entry.maxRanges, (std::array<float, 6> { 11, 12, 13, 14, 15, 16 }));

        // Shorter lists fill from the start and leave the other slots at 0.
        panel.setSettings(2, { -1, -2, -3 }, { 9, 8 });
        entry = panel.getDataSet(2);
        QCOMPARE(entry.minRanges, (std::array<float, 6> { -1, -2, 0, 0, 0, 0 }));
        QCOMPARE(entry.maxRanges, (std::array<float, 6> { 9, 8, 0, 0, 0, 0 }));

        // Index 4 is past the four rows and -1 is negative, so both calls are ignored; an empty
        // minimum list on row 3 leaves its maximums untouched too.
        panel.setSettings(4, { 1 }, { 1 });
        panel.setSettings(-1, { 1 }, { 1 });
        panel.setSettings(3, {}, { 1 });
        QCOMPARE(panel.getDataSet(3).maxRanges, (std::array<float, 6> {}));

        // getDataSetRanges writes ten floats: five minimums, then five maximums, so the sixth of
        // each is left out.
        float ranges[10];
        panel.getDataSetRanges(1, ranges);
        QCOMPARE(QList<float>(ranges, ranges + 10), QList<float>({ 1, 2, 3, 4, 5, 11, 12, 13, 14, 15 }));
    }

    // The meter controller's direct calls from its own thread are carried out
    // in the panel's thread: setSettings and the state changes queued, the
    // getters answered.
    void callsFromTheWorkerRunInThePanelsThread()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        listDirectory(panel, fourMemorySets());
        // The view is disabled first, so the worker's disableView(false) shows up as an enabled
        // tree.
        panel.disableView(true);
        std::atomic<int> count { -1 };
        std::atomic<qint64> size { 0 };
        std::unique_ptr<QThread> meter(QThread::create([&] {
            // The getters answer the worker directly: 4 sets, and row 2 holds 300 records.
            count = panel.getDataSetCount();
            size = panel.getDataSetSize(2);
            panel.setSettings(0, { 4.5f }, { 9.5f });
            panel.disableView(false);
            panel.setBuffering(true);
            panel.setBuffering(false);
        }));
        meter->start();
        QTRY_VERIFY(meter->isFinished());
        // The queued calls land only when this thread processes events, so it does so after the
        // worker ends.
        QCoreApplication::processEvents();
        QCOMPARE(count.load(), 4);
        QCOMPARE(size.load(), qint64(300));
        QCOMPARE(panel.getDataSet(0).maxRanges[0], 9.5f);
        QVERIFY(tree(panel)->isEnabled());
        // setBuffering(true) then (false) runs in order and leaves Delete enabled.
        QVERIFY(button(panel, "deleteButton")->isEnabled());

        // clearList from another thread is also queued, so QTRY waits for the tree to empty.
        std::unique_ptr<QThread> clearing(QThread::create([&] { panel.clearList(); }));
        clearing->start();
        QTRY_VERIFY(clearing->isFinished());
        QTRY_COMPARE(tree(panel)->topLevelItemCount(), 0);
    }

    // The review's race: the worker reads the records while the Download
    // button empties and a new directory refills the list.
    void gettersFromTheWorkerWhileDownloadClears()
    {
        Docked docked;
        DataManagerWidget& panel = docked.panel;
        const QByteArrayList sets = fourMemorySets();
        listDirectory(panel, sets);
        std::atomic<bool> stop { false };
        std::atomic<int> rounds { 0 };
        std::atomic<int> wrong { 0 };
        std::unique_ptr<QThread> meter(QThread::create([&] {
            // Every size and number read must belong to the four sets, whenever the worker reads;
            // out-of-range indexes give -1, 0 or an empty name, which the checks allow.
            const QList<qint64> sizes { 1000, 500, 300, 200 };
            while (!stop) {
                const int count = panel.getDataSetCount();
                // i runs one past count, so each pass also probes beyond the end of a list that
                // may be shrinking.
                for (int i = 0; i <= count; ++i) {
                    const DataSetEntry entry = panel.getDataSet(i);
                    const qint64 sizeAt = panel.getDataSetSize(uint(i));
                    const qint64 number = panel.getDataSetNumber(uint(i));
                    // Memory rows have no name and memory type 0; anything else counts as wrong.
                    if (!panel.getDataSetName(i).isEmpty() || panel.getDataSetMemType(i) > 0)
                        ++wrong;
                    if (entry.size != 0 && !sizes.contains(entry.size))
                        ++wrong;
                    if (sizeAt != -1 && !sizes.contains(sizeAt))
                        ++wrong;
                    if (number != -1 && (number < 10 || number > 13))
                        ++wrong;
                }
                // The index list can never hold more than the four sets.
                if (panel.getDataSetIndexes().size() > sizes.size())
                    ++wrong;
                ++rounds;
            }
        }));
        meter->start();
        // A thousand rounds of emptying and refilling on the panel's thread while the worker
        // loops.
        for (int i = 0; i < 1000; ++i) {
            button(panel, "meterDownload")->click();
            QCoreApplication::processEvents();
            panel.add_data_set(sets, LegacyProtocol::HEADER_BINARY);
            QCoreApplication::processEvents();
        }
        // Waits until the worker has made enough passes to overlap the rounds.
        QTRY_VERIFY(rounds.load() > 10);
        stop = true;
        QTRY_VERIFY(meter->isFinished());
        QCOMPARE(wrong.load(), 0);
    }
};

// TARNWICK_TEST_MAIN supplies main; the moc output is included for the Q_OBJECT class declared in
// this .cpp.
TARNWICK_TEST_MAIN(DataManagerTest)
#include "tst_datamanager.moc"
