#ifndef TARNWICK_UI_DATAMANAGERWIDGET_H
#define TARNWICK_UI_DATAMANAGERWIDGET_H

#include "protocol/DataSetEntry.h"
#include "protocol/LegacyProtocol.h"

#include <QByteArrayList>
#include <QDockWidget>
#include <QList>
#include <QString>

#include <memory>

class QSpacerItem;
class QTreeWidgetItem;
class Ui_DataManagerWidget;
struct Properties;
struct Settings;

// The "Data Set Manager" dock: the data sets of the connected meter's memory
// or SD card, one checkable row each, a progress bar for their transfer, and
// the download, save, combine and delete commands. It transfers nothing
// itself: every command leaves as a signal to the meter controller, which
// reads the records back through the accessors.
//
// The panel lives in the GUI thread. The meter controller (worker thread)
// may call the accessors, setSettings, clearList, disableView and setBuffering
// directly: each is carried out in the panel's thread (ThreadCall). The
// accessors then block until the GUI thread answers, so the caller must hold
// no lock the GUI thread waits for (the sample store's mutex). The row lists
// the signals carry are copies: a later click cannot change what a running
// delete or download acts on.
class DataManagerWidget : public QDockWidget
{
    Q_OBJECT
public:
    explicit DataManagerWidget(QWidget* parent = nullptr);
    ~DataManagerWidget() override;

    // Accessors, from any thread; index is a row. A row that is not there
    // answers -1, 0, an empty name or a default record, as listed; the list
    // may change between two calls.
    int getDataSetCount() const;
    // A copy of the record; past the end the last one; a default record for
    // a negative index or an empty list.
    DataSetEntry getDataSet(int index) const;
    QString getDataSetName(int index) const;     // empty for no row
    int getDataSetMemType(int index) const;      // -1 for no row
    qint64 getDataSetSize(uint index) const;     // -1 for no row
    qint64 getDataSetNumber(uint index) const;   // -1 for no row
    qint64 getDataSetPage(uint index) const;     // -1 for no row
    uchar getDataSetFieldType(uint index) const; // 0 for no row
    uchar getDataSetAdcIndex(uint index) const;  // 0 for no row
    QList<qint32> getDataSetIndexes() const;     // 0 .. count - 1
    // The first five lower, then the first five upper ranges of getDataSet(index).
    void getDataSetRanges(int index, float* out) const;
    // Writes up to six range values into the row's record (no more than either
    // list holds); ignored for no row or an empty minRanges. From any thread;
    // queued from another one.
    void setSettings(int index, const QList<float>& minRanges, const QList<float>& maxRanges);

    // GUI thread only.
    void setPanelWidthAtLeast(int w);
    void selectDataSet(int index);
    void removeDataSet(int index);
    void setTwoColumns();

signals:
    void download();
    // Every row of a new directory: download them all.
    void readyDownload(QList<qint32> checkedList);
    void readyViewSelectedDataSet(QList<qint32> checkedList);
    void readyDelete(QList<qint32> checkedList);
    void readyCombine(QList<qint32> checkedList);
    // A checked set of the meter's memory: its number and its size (a record count).
    void ready_save_data_set(uint index, uint data_set_size);
    // A checked SD-card file, by its name as the card gave it.
    void readyTransferDataSet(QString filePath);
    void readySaveDataSets(QList<qint32> checkedList); // never emitted
    void closeAllPlots();                              // never emitted

public slots:
    void add_data_set(QByteArrayList entries, LegacyProtocol::headerDataType type);
    void clearList();
    void incrementProgress(int numParsed);
    void setProgMax(qulonglong maxVal = 0);
    void resetProgress();
    void setProgBarNum(uint setNumber);
    void setProgBarMessage(QString message);
    void setBuffering(bool isBuffering);
    void disableView(bool disable);
    void init(Properties* properties, Settings* settings);

private slots:
    void on_meterDownload_clicked();
    void on_downloadButton_clicked();
    void on_combineButton_clicked();
    void on_deleteButton_clicked();
    void on_selectAllDownload_clicked(bool checked);
    void on_datasetTree_itemClicked(QTreeWidgetItem* item, int column);

private:
    void setPanelWidth(int w);
    QList<qint32> checkedRowIndexes() const;
    // The checked rows into list; their sizes prepare the progress bar.
    void buildCheckedRows(QList<qint32>& list);
    // The bar and its spacer take turns in the bar's row, so the rows below
    // keep their place.
    void showProgressBar(bool show);
    template <typename T, typename Read>
    T readEntry(qint64 index, Read read, T fallback) const;

    std::unique_ptr<Ui_DataManagerWidget> ui;
    bool buffering = false;
    QList<DataSetEntry> setList;
    // Rows of the last download, combine or view request.
    QList<qint32> requestList;
    // The rows checked when last built; tells a check-box click from a row click.
    QList<qint32> checkedRows;
    QSpacerItem* progressSpacer = nullptr;
    int progressTotal = 0;
};

#endif
