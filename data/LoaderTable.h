#ifndef TARNWICK_DATA_LOADERTABLE_H
#define TARNWICK_DATA_LOADERTABLE_H

#include <QList>

class DataTable;

// What the data-set loaders (worker thread) need of a DataTable (GUI thread),
// carried out in the table's own thread. The lines themselves travel by the
// store's print_table_line signal, many to a hand-over (TableLineBatch), and
// the table takes them in by slices (TableLineQueue). Never call these holding
// the store's mutex: the GUI thread's refresh waits on it.
namespace LoaderTable {

// A copy of the table's column widths: read directly when the table lives in
// this thread, else by a blocking call into its thread. Empty without a table.
QList<quint32> widths(DataTable* table);

// Sets the width of the table's time column; queued when the table lives in
// another thread.
void setTimeWidth(DataTable* table, quint32 width);

} // namespace LoaderTable

#endif
