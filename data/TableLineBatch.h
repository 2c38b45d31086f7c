#ifndef TARNWICK_DATA_TABLELINEBATCH_H
#define TARNWICK_DATA_TABLELINEBATCH_H

#include <QElapsedTimer>
#include <QString>

// A data-set load's table lines, collected in the loader's thread into one
// text (the lines joined by '\n') and handed over together: one queued call
// into the GUI thread per batch, where one per line would flood it.
class TableLineBatch
{
public:
    TableLineBatch(int maxLines, qint64 maxMs);

    // Appends line to text; true when the batch is due: it holds maxLines
    // lines, or its first line was added maxMs ago or more.
    bool add(QString& text, const QString& line);
    // The next batch starts empty (the caller handed the text over and emptied it).
    void restart() { lines = 0; }
    bool isEmpty() const { return lines == 0; }

private:
    QElapsedTimer age;
    int lines = 0;
    int lastSize = 0;
    int maxLines;
    qint64 maxMs;
};

#endif
