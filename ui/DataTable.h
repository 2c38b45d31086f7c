#ifndef TARNWICK_UI_DATATABLE_H
#define TARNWICK_UI_DATATABLE_H

#include "data/LoaderTable.h"
#include "data/TableLineQueue.h"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>

class QFrame;
class QLabel;
class QTextStream;
class QTimer;
class Ui_DataTable;

// A dock panel showing samples as a fixed-width text table: a strip of six
// coloured header cells above a read-only text area, one line per sample.
// Lives in the GUI thread; every member is used from there only (the loaders
// reach it through LoaderTable, whose calls are carried out in this thread).
class DataTable : public QDockWidget, public LoaderTable
{
    Q_OBJECT
public:
    // Lines the text area keeps: the newest ones. Every sample stays in the
    // store's files; an unbounded text area would grow by about 1 KB a line
    // for as long as a stream runs.
    static constexpr int maxLines = 100000;

    explicit DataTable(QWidget* parent = nullptr);
    ~DataTable() override;

    // Field width in characters of each column, column 0 (the time) first.
    // The loaders set the time column's width before they write lines.
    QList<quint32> textLens;

    // The loaders' side: the table's stream over a string they own.
    void attachString(QString* text);
    void addLineToTable(const QList<QString>& values);
    void flushStream();
    bool checkStreamStatus() const;

    void setFieldLabel(const QString& text);

    // LoaderTable, from any thread.
    QList<quint32> columnWidths() const override;
    void setTimeWidth(quint32 width) override;
    QThread* tableThread() const override;

public slots:
    void addLabels(const QList<QString>& newLabels, const QList<quint32>& intPos, const QList<quint32>& decPos);
    QString get_table_line(const QList<QString>& printSamples);
    // Appends the line, or the lines of a loader's batch (joined by '\n'),
    // after those still waiting. A large batch goes into the text area by
    // slices of a few milliseconds each, between which the GUI thread gets
    // on with its other work.
    void addLine(const QString& new_line);
    void clear_data_set();
    bool bulkLoad(qulonglong len);
    void onLevelChanged();
    QList<quint32> getTextLens();

private:
    void createHeaderCell();
    void stretchCell(int column);
    // One slice of the waiting lines into the text area.
    void feedTextArea();
    // Appends the text's lines, trimming the oldest first so the area keeps maxLines.
    void appendToTextArea(const QString& text, int lines);
    void removeOldestLines(int count);

    QList<QLabel*> headerLabels;
    std::unique_ptr<Ui_DataTable> ui;
    QList<QFrame*> headerFrames;
    // This table's own buffer: a stream never reads what another table's wrote.
    QString formatBuffer;
    std::unique_ptr<QTextStream> textStream;
    // Lines handed over but not yet in the text area, and what feeds them in.
    TableLineQueue waiting { maxLines };
    QTimer* feedTimer = nullptr;
    int sliceLines;
    bool feeding = false;        // lines have been going in since the area was last up to date
    bool following = false;      // the view keeps to the newest lines
    int followedValue = 0;       // where the feed left the view
    QElapsedTimer sinceFollowed;
    QElapsedTimer sinceArrival;
};

#endif
