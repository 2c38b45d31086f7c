#ifndef TARNWICK_DATA_LOADERTABLE_H
#define TARNWICK_DATA_LOADERTABLE_H

#include <QList>

class QThread;

// What the data-set loaders (worker thread) need of the table they fill (a
// panel of the GUI thread), which implements it. The lines themselves travel
// by the store's print_table_line signal, many to a hand-over (TableLineBatch),
// and the table takes them in by slices (TableLineQueue). Never call these
// holding the store's mutex: the GUI thread's refresh waits on it.
class LoaderTable
{
public:
    // A copy of the table's column widths: read directly when the table lives
    // in the calling thread, else by a blocking call into its thread.
    virtual QList<quint32> columnWidths() const = 0;

    // Sets the width of the table's time column; queued when the table lives
    // in another thread.
    virtual void setTimeWidth(quint32 width) = 0;

    // The thread the table lives in, for the loaders' traces.
    virtual QThread* tableThread() const = 0;

protected:
    ~LoaderTable() = default;
};

#endif
