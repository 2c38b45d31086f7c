/*
 * Keeps the meter's data-set directory in setList and shows it in the tree, one checkable row per
 * entry, with row i always standing for setList[i]. add_data_set parses a directory, fills both
 * and at once asks for every set through readyDownload. The button and click handlers turn the
 * checked rows into signals, while the buffering flag blocks them during a transfer. The progress
 * slots drive the bar, which takes turns with a spacer in its layout row. Calls from other threads
 * run in the GUI thread: accessors wait for the answer through ThreadCall::blocking, and the slots
 * re-post themselves through handOver or invoke.
 */
#include "ui/DataManagerWidget.h"

#include "data/DataTrace.h"
#include "platform/ThreadCall.h"
#include "protocol/Properties.h"
#include "ui/DataManagerTrace.h"
#include "ui_DataManagerWidget.h"

#include <QHeaderView>
#include <QSpacerItem>
#include <QThread>

namespace {
// The memory width applies to binary set listings and the card width to SD-card file listings;
// add_data_set picks one per directory.
constexpr int memoryPanelWidth = 252;
constexpr int cardPanelWidth = 320;
// Select All and the progress bar, and the tree, are this much narrower than the panel.
constexpr int rowInset = 22;
// For example, a 252 panel gives a 230 Select All and progress bar and a 235 tree.
constexpr int treeInset = 17;
// The three widths below are the memory-listing columns; add_data_set restores them after a card
// listing widened column 0.
constexpr int setNumberWidth = 80;
constexpr int sizeWidth = 60;
constexpr int dataTypeWidth = 50;
// Only column 0 of a card listing uses this width, so file names are not cut short.
constexpr int fileNameWidth = 240;
constexpr int headerFontPixels = 12;
// SD sizes are shown in kilobytes of 1000 bytes; below one, "<1".
constexpr qint64 bytesPerKilobyte = 1000;

const QColor panelBackground(0x00, 0x18, 0x2A);

const char* const progressStyle = "QProgressBar { border-width: 2px; border-color: solid blue; "
                                  "background-color: #00182A; border-radius: 0px;  }"
                                  "QProgressBar::chunk {background-color: #037DCF;width: 10px;}";
const char* const directoryFormat = "Downloading Directory %p%";

QString cardSizeText(qint64 bytes)
{
    // Integer division truncates: 999 bytes gives "<1", 1500 gives "1" and 25000 gives "25".
    return bytes < bytesPerKilobyte ? QStringLiteral("<1") : QString::number(bytes / bytesPerKilobyte);
}
} // namespace

DataManagerWidget::DataManagerWidget(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui_DataManagerWidget)
{
    // The lists and the directory kind travel through queued connections.
    qRegisterMetaType<QList<qint32>>("QList<qint32>");
    // The header kind is an argument of add_data_set, so it must be registered before a queued
    // call can carry it.
    LegacyProtocol::registerHeaderDataType();

    // setupUi must come first, because every later step reaches widgets through ui.
    ui->setupUi(this);
    // The bar starts hidden, and the spacer added below holds its place in the row.
    ui->downloadProgress->hide();

    ui->datasetTree->setColumnWidth(0, setNumberWidth);
    ui->datasetTree->setColumnWidth(1, sizeWidth);
    ui->datasetTree->setColumnWidth(2, dataTypeWidth);
    QFont headerFont(QStringLiteral("Arial"));
    headerFont.setBold(true);
    headerFont.setPixelSize(headerFontPixels);
    ui->datasetTree->header()->setFont(headerFont);
    ui->selectAllDownload->setFont(headerFont);
    ui->datasetTree->header()->show();

    ui->downloadProgress->setValue(0);
    ui->downloadProgress->setFormat(QLatin1String(directoryFormat));

    // The spacer copies the bar's size, so the row keeps its layout whether the bar or the spacer
    // fills it.
    progressSpacer = new QSpacerItem(ui->downloadProgress->width(), ui->downloadProgress->height(),
                                     QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui->horizontalLayout_3->addItem(progressSpacer);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    QPalette contents = ui->dockWidgetContents->palette();
    // All three colour groups are set so the dark background stays the same when the dock is
    // inactive or disabled.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        contents.setColor(group, QPalette::Window, panelBackground);
        contents.setColor(group, QPalette::Base, panelBackground);
    }
    ui->dockWidgetContents->setPalette(contents);

    // This starts in the buffering state, so download and delete stay off and the tree stays
    // disabled until a directory arrives.
    disableView(true);
    ui->downloadProgress->setStyleSheet(QLatin1String(progressStyle));

    ui->combineButton->setToolTip(QStringLiteral("Combine Data Sets"));
    ui->downloadButton->setToolTip(QStringLiteral("Save Data Sets"));
    ui->deleteButton->setToolTip(QStringLiteral("Delete Data Sets"));

    // The main window docks and shows it; a new directory raises it.
    hide();
}

DataManagerWidget::~DataManagerWidget()
{
    DATA_TRACE(lcDataManager) << "Deleting datamanagerwidget";
    // clearList runs while ui is still alive, because it clears the tree and resets the bar.
    clearList();
    // The bar's row owns the spacer while it holds it.
    if (ui->horizontalLayout_3->indexOf(progressSpacer) < 0)
        delete progressSpacer;
    ui.reset();
    DATA_TRACE(lcDataManager) << "STATUS/DATA_MANAGER: Deleted datamanagerwidget";
}

// --- Accessors ---

template <typename T, typename Read>
T DataManagerWidget::readEntry(qint64 index, Read read, T fallback) const
{
    // The bounds check runs inside the GUI-thread lambda because setList may change between the
    // call and its run; fallback is also ThreadCall's own fallback result.
    return ThreadCall::blocking(
        this,
        [this, index, read, fallback]() -> T {
            if (index < 0 || index >= setList.size())
                return fallback;
            return read(setList.at(int(index)));
        },
        fallback);
}

int DataManagerWidget::getDataSetCount() const
{
    return ThreadCall::blocking(this, [this] { return int(setList.size()); });
}

DataSetEntry DataManagerWidget::getDataSet(int index) const
{
    return ThreadCall::blocking(this, [this, index]() -> DataSetEntry {
        if (setList.isEmpty() || index < 0)
            return DataSetEntry();
        // An index past the end gives the last entry, e.g. index 7 of 3 entries returns entry 2.
        return setList.at(qMin(index, setList.size() - 1));
    });
}

QString DataManagerWidget::getDataSetName(int index) const
{
    // A negative int index gives the fallback, here an empty name.
    return readEntry(index, [](const DataSetEntry& e) { return e.name; }, QString());
}

int DataManagerWidget::getDataSetMemType(int index) const
{
    return readEntry(index, [](const DataSetEntry& e) { return int(e.memType); }, -1);
}

// A uint becomes a non-negative qint64, so a huge value such as 4294967295 falls out of range and
// answers -1 instead of wrapping.
qint64 DataManagerWidget::getDataSetSize(uint index) const
{
    return readEntry(index, [](const DataSetEntry& e) { return e.size; }, qint64(-1));
}

qint64 DataManagerWidget::getDataSetNumber(uint index) const
{
    return readEntry(index, [](const DataSetEntry& e) { return qint64(e.setNumber); }, qint64(-1));
}

qint64 DataManagerWidget::getDataSetPage(uint index) const
{
    return readEntry(index, [](const DataSetEntry& e) { return qint64(e.page); }, qint64(-1));
}

uchar DataManagerWidget::getDataSetFieldType(uint index) const
{
    return readEntry(index, [](const DataSetEntry& e) { return uchar(e.fieldType); }, uchar(0));
}

uchar DataManagerWidget::getDataSetAdcIndex(uint index) const
{
    return readEntry(index, [](const DataSetEntry& e) { return uchar(e.adcIndex); }, uchar(0));
}

QList<qint32> DataManagerWidget::getDataSetIndexes() const
{
    // The indexes are simply 0 to count-1 as the GUI thread sees the list at that moment.
    return ThreadCall::blocking(this, [this] {
        QList<qint32> indexes;
        for (int i = 0; i < setList.size(); ++i)
            indexes.append(i);
        return indexes;
    });
}

void DataManagerWidget::getDataSetRanges(int index, float* out) const
{
    // out must hold at least ten floats: the lower ranges fill out[0..4] and the upper ones
    // out[5..9].
    constexpr int copied = 5;
    // This goes through getDataSet, so an index past the end reads the last entry and a negative
    // one reads a default entry's ranges.
    const DataSetEntry entry = getDataSet(index);
    for (int i = 0; i < copied; ++i) {
        out[i] = entry.minRanges[i];
        out[copied + i] = entry.maxRanges[i];
    }
}

void DataManagerWidget::setSettings(int index, const QList<float>& minRanges, const QList<float>& maxRanges)
{
    // From another thread the call is queued, so the index is checked only when it runs against
    // the list as it is then.
    ThreadCall::invoke(this, [this, index, minRanges, maxRanges] {
        DATA_TRACE(lcDataManager) << "STATUS/METER: setSettings()";
        if (index < 0 || index >= setList.size() || minRanges.isEmpty())
            return;
        DataSetEntry& entry = setList[index];
        // The count is bounded by both lists and the record, e.g. 3 minimums and 6 maximums write
        // 3 pairs.
        const int count = qMin(DataSetEntry::rangeCount, qMin(minRanges.size(), maxRanges.size()));
        for (int i = 0; i < count; ++i) {
            entry.minRanges[i] = minRanges.at(i);
            entry.maxRanges[i] = maxRanges.at(i);
        }
    });
}

// --- The list and the tree ---

void DataManagerWidget::add_data_set(QByteArrayList entries, LegacyProtocol::headerDataType type)
{
    DATA_TRACE(lcDataManager) << "STATUS/GET_DIR: Adding data set, thread = " << QThread::currentThread();
    // Emptying first drops the previous directory's rows and progress, so the new rows start at
    // index 0.
    clearList();

    // An ASCII header means an SD-card file listing; every other kind is parsed as a binary memory
    // directory.
    const bool card = type == LegacyProtocol::HEADER_ASCII;
    QTreeWidget* tree = ui->datasetTree;
    if (card) {
        tree->setHeaderLabels({ QStringLiteral("File Name"), QStringLiteral("Size (KB)"), QStringLiteral(" ") });
        setPanelWidth(cardPanelWidth);
        tree->setColumnWidth(0, fileNameWidth);
    } else {
        setPanelWidth(memoryPanelWidth);
        tree->setHeaderLabels({ QStringLiteral("Set Number"), QStringLiteral("Size"), QStringLiteral("Data Type") });
        tree->setColumnWidth(0, setNumberWidth);
        tree->setColumnWidth(1, sizeWidth);
        tree->setColumnWidth(2, dataTypeWidth);
    }

    for (const QByteArray& bytes : entries) {
        DataSetEntry entry;
        if (card) {
            // Text entries are always kept, while a binary entry that fails to parse is skipped
            // before any row is made, so rows and setList stay aligned.
            LegacyProtocol::parseTextDirEntry(entry, bytes);
        } else if (!LegacyProtocol::parseBinaryDirEntry(entry, bytes)) {
            continue;
        }

        auto* row = new QTreeWidgetItem;
        if (card) {
            row->setText(0, entry.name);
            row->setText(1, cardSizeText(entry.size));
        } else {
            row->setText(0, QString::number(entry.setNumber));
            row->setText(1, QString::number(entry.size));
            if (entry.fieldType != DataSetEntry::noFieldType)
                row->setText(2, LegacyProtocol::fieldTypeName(entry.fieldType));
        }
        // Any entry without a field type cuts the tree to two columns; the three labels set on the
        // next directory bring the third column back.
        if (entry.fieldType == DataSetEntry::noFieldType)
            setTwoColumns();

        // The entry is appended in the same step as its row, which keeps tree row i matched to
        // setList[i] for every index-based method.
        setList.append(entry);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
        tree->addTopLevelItem(row);
    }
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGER/ADD_DIR: Headers parsed successfully, setlist size = "
                              << setList.size();

    // An empty directory emits nothing and leaves the panel's visibility as it was.
    if (setList.isEmpty())
        return;
    // A directory is downloaded whole, at once.
    raise();
    show();
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGER: Downloading All Datasets";
    // The request covers every row, e.g. 3 entries give {0, 1, 2}.
    requestList.clear();
    for (int i = 0; i < setList.size(); ++i)
        requestList.append(i);
    ui->downloadProgress->setFormat(QStringLiteral("Downloading Data Set %p%"));
    // The view stays disabled and the commands blocked while the sets download.
    disableView(true);
    emit readyDownload(requestList);
}

void DataManagerWidget::clearList()
{
    // From another thread the call is re-posted to the panel's thread and returns, so the clearing
    // below only runs in the GUI thread.
    if (ThreadCall::handOver(this, [this] { clearList(); }))
        return;
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGER: Clearing setList, Thread = " << QThread::currentThread();
    // The list and the tree are cleared together so their indexes keep matching.
    setList.clear();
    ui->datasetTree->clear();
    resetProgress();
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGER: Setlist Cleared";
}

void DataManagerWidget::setPanelWidth(int w)
{
    // The dock and its contents are both fixed, so the dock cannot be dragged wider than its
    // listing.
    ui->dockWidgetContents->setFixedWidth(w);
    setFixedWidth(w);
    ui->selectAllDownload->setFixedWidth(w - rowInset);
    ui->downloadProgress->setFixedWidth(w - rowInset);
    ui->datasetTree->setFixedWidth(w - treeInset);
}

void DataManagerWidget::setPanelWidthAtLeast(int w)
{
    // Narrower requests are ignored, e.g. 150 leaves the current width.
    constexpr int narrowest = 200;
    if (w >= narrowest)
        setPanelWidth(w);
}

void DataManagerWidget::setTwoColumns()
{
    ui->datasetTree->setColumnCount(2);
}

void DataManagerWidget::selectDataSet(int index)
{
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGERWIDGET: selectDataSet()";
    QTreeWidget* tree = ui->datasetTree;
    tree->clearSelection();
    // An out-of-range index yields no item, so the call only clears the selection.
    if (QTreeWidgetItem* row = tree->topLevelItem(index))
        row->setSelected(true);
}

void DataManagerWidget::removeDataSet(int index)
{
    // An out-of-range index changes nothing.
    if (index < 0 || index >= setList.size())
        return;
    setList.removeAt(index);
    // The tree row at the same index goes with the entry so the alignment holds; takeTopLevelItem
    // hands the item back, so it is deleted here.
    delete ui->datasetTree->takeTopLevelItem(index);
}

QList<qint32> DataManagerWidget::checkedRowIndexes() const
{
    QList<qint32> rows;
    const QTreeWidget* tree = ui->datasetTree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        // Only the check box in column 0 counts, and rows come out in tree order.
        if (tree->topLevelItem(i)->checkState(0) == Qt::Checked)
            rows.append(i);
    }
    return rows;
}

void DataManagerWidget::buildCheckedRows(QList<qint32>& list)
{
    list = checkedRowIndexes();
    // Checked sizes are summed as a maximum for the bar, e.g. sizes 100 and 250 give a maximum of
    // 350.
    progressTotal = 0;
    quint32 total = 0;
    for (qint32 row : qAsConst(list)) {
        if (row < setList.size())
            total += quint32(setList.at(row).size);
    }
    // With a zero total (nothing checked, or only empty sets) the bar is left alone, but list is
    // still filled.
    if (total == 0)
        return;
    DATA_TRACE(lcDataManager) << "Download list created";
    // The reset hides the bar, zeroes its value and unchecks Select All before the new maximum is
    // shown.
    resetProgress();
    ui->downloadProgress->setMaximum(int(total));
    showProgressBar(true);
}

// --- Progress ---

void DataManagerWidget::showProgressBar(bool show)
{
    QHBoxLayout* row = ui->horizontalLayout_3;
    // The spacer is removed whenever it is present and added back only on hide, so it is never in
    // the row twice and the destructor can tell who owns it.
    if (row->indexOf(progressSpacer) >= 0)
        row->removeItem(progressSpacer);
    if (!show)
        row->addItem(progressSpacer);
    ui->downloadProgress->setVisible(show);
}

void DataManagerWidget::resetProgress()
{
    DATA_TRACE(lcDataManager) << "STATUS/DATA_MANAGER: Resetting progress bar, thread= " << QThread::currentThread();
    showProgressBar(false);
    ui->downloadProgress->setValue(0);
    progressTotal = 0;
    // Unchecking Select All keeps it from claiming that rows of a finished or cleared list are
    // checked.
    ui->selectAllDownload->setChecked(false);
}

void DataManagerWidget::setProgMax(qulonglong maxVal)
{
    DATA_TRACE(lcDataManager) << "STATUS/METER: setProgMax()";
    // The reset zeroes the value and counter before the new maximum, so counts from a previous
    // transfer do not carry over.
    resetProgress();
    showProgressBar(true);
    ui->downloadProgress->setMaximum(int(maxVal));
}

void DataManagerWidget::incrementProgress(int numParsed)
{
    // A count of nothing moves nothing, and shows no transfer that is not
    // going on (a load from disk counts none).
    if (numParsed == 0)
        return;
    DATA_TRACE(lcDataManager) << "STATUS/DATA_MANAGER: Incrementing Progress, thread = "
                              << QThread::currentThread();
    // Counted as the bar's value is, without a signed overflow.
    progressTotal = int(quint32(progressTotal) + quint32(numParsed));
    // Counts add up across calls, e.g. 10 and then 15 leave the bar at 25 of its maximum.
    showProgressBar(true);
    ui->downloadProgress->setValue(progressTotal);
}

void DataManagerWidget::setProgBarNum(uint setNumber)
{
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGERWIDGET: setProgBarNum()";
    // Set 12 shows "Downloading Data Set #12 " followed by the bar's percentage, which
    // QProgressBar puts in for %p%.
    ui->downloadProgress->setFormat(QStringLiteral("Downloading Data Set #") + QString::number(setNumber)
                                    + QStringLiteral(" %p%"));
}

void DataManagerWidget::setProgBarMessage(QString message)
{
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGERWIDGET: setProgBarMessage(" << message << ")";
    // The message replaces the whole format, so only a %p% inside it shows the percentage.
    ui->downloadProgress->setFormat(message);
    showProgressBar(true);
}

// --- Transfer state ---

void DataManagerWidget::setBuffering(bool isBuffering)
{
    // A call from another thread is re-posted and returns, so the flag and buttons change only in
    // the GUI thread.
    if (ThreadCall::handOver(this, [this, isBuffering] { setBuffering(isBuffering); }))
        return;
    DATA_TRACE(lcDataManager) << "STATUS/METER: setBuffering()";
    // The flag blocks the download, delete, combine and row-click handlers.
    buffering = isBuffering;
    ui->downloadButton->setEnabled(!isBuffering);
    ui->deleteButton->setEnabled(!isBuffering);
    if (isBuffering) {
        ui->downloadButton->setToolTip(QStringLiteral("Download Data Sets To Enable Save"));
        ui->deleteButton->setToolTip(QStringLiteral("Download Data Sets To Enable Delete"));
    } else {
        ui->downloadButton->setToolTip(QStringLiteral("Save Data Set"));
        ui->deleteButton->setToolTip(QStringLiteral("Delete Data Set"));
    }
    // The bar is visible exactly while buffering.
    showProgressBar(isBuffering);
}

void DataManagerWidget::disableView(bool disable)
{
    if (ThreadCall::handOver(this, [this, disable] { disableView(disable); }))
        return;
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGERWIDGET: disableView()";
    // setBuffering(true) shows the bar, and resetProgress below hides it again, so a disabled view
    // ends with the spacer in the bar's row.
    setBuffering(disable);
    ui->datasetTree->setEnabled(!disable);
    if (disable) {
        resetProgress();
        ui->datasetTree->setToolTip(QStringLiteral("Click Download To View DataSets"));
    } else {
        ui->datasetTree->setToolTip(QStringLiteral("View DataSet"));
    }
}

void DataManagerWidget::init(Properties* properties, Settings*)
{
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGER: init() - Initializing, thread = " << QThread::currentThread();
    // Only traces are written; neither argument changes any state.
    if (properties && properties->possFileHead)
        DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGER: done init()";
}

// --- Commands ---

void DataManagerWidget::on_meterDownload_clicked()
{
    // Clearing the list disables nothing, so the tree stays usable until add_data_set delivers the
    // new directory.
    clearList();
    // The format goes back to the directory text, since progress that follows download is for the
    // directory listing.
    ui->downloadProgress->setFormat(QLatin1String(directoryFormat));
    emit download();
}

void DataManagerWidget::on_downloadButton_clicked()
{
    // Nothing is saved while a transfer is buffering or before a directory exists.
    if (buffering || setList.isEmpty())
        return;
    QList<qint32> rows;
    buildCheckedRows(rows);
    for (qint32 row : qAsConst(rows)) {
        // The row is clamped to the last entry, e.g. row 5 of 3 entries reads entry 2.
        const DataSetEntry& entry = setList.at(qMin(int(row), setList.size() - 1));
        // The entry's memory type picks the signal; entries of any other type emit nothing.
        if (entry.memType == LegacyProtocol::HEADER_ASCII)
            emit readyTransferDataSet(entry.name);
        else if (entry.memType == LegacyProtocol::HEADER_BINARY)
            emit ready_save_data_set(uint(qint64(entry.setNumber)), uint(entry.size));
    }
}

void DataManagerWidget::on_combineButton_clicked()
{
    if (buffering)
        return;
    // Combine only records and emits the checked rows and does not prepare the progress bar.
    requestList = checkedRowIndexes();
    if (!requestList.isEmpty())
        emit readyCombine(requestList);
}

void DataManagerWidget::on_deleteButton_clicked()
{
    if (buffering)
        return;
    DATA_TRACE(lcDataManager) << "STATUS/DATA_MANAGER: Delete clicked, thread = " << QThread::currentThread();
    // Building into checkedRows also updates the snapshot that the row-click handler compares
    // against.
    buildCheckedRows(checkedRows);
    if (!checkedRows.isEmpty())
        emit readyDelete(checkedRows);
}

void DataManagerWidget::on_selectAllDownload_clicked(bool checked)
{
    QTreeWidget* tree = ui->datasetTree;
    // Only the check states change here; checkedRows keeps its last snapshot until a command
    // rebuilds it.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void DataManagerWidget::on_datasetTree_itemClicked(QTreeWidgetItem* item, int)
{
    // Clicks during buffering are ignored, because the list may be in the middle of a transfer.
    if (buffering || !item)
        return;
    QTreeWidget* tree = ui->datasetTree;
    tree->setCurrentItem(item);

    bool isNumber = false;
    // A memory row shows its set number in column 0, while card rows are accepted by the "File
    // Name" header instead.
    item->text(0).toInt(&isNumber);
    if (!isNumber && !tree->headerItem()->text(0).contains(QLatin1String("Name"), Qt::CaseInsensitive)) {
        DATA_TRACE(lcDataManager) << "ERROR/VIEW: Item set number not found";
        return;
    }

    // The tree row index is also the setList index of the clicked set.
    const int row = tree->indexOfTopLevelItem(item);
    requestList = { row };
    DATA_TRACE(lcDataManager) << "STATUS/DATAMANAGER: Ready To View Data Set" << requestList;

    // The click toggled the check box when the box no longer agrees with the
    // rows last built; otherwise it was on the row itself.
    const bool checked = item->checkState(0) == Qt::Checked;
    // For example, if row 2 is not in checkedRows and the click checked its box, the states
    // differ, so the rows are rebuilt and nothing is viewed; a click on the text leaves them equal
    // and requests the view.
    if (checked != checkedRows.contains(row))
        buildCheckedRows(checkedRows);
    else
        emit readyViewSelectedDataSet(requestList);
}
