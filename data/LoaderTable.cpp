/*
 * Reads and changes the table's textLens from the loaders: widths copies them through
 * ThreadCall::blocking, while setTimeWidth hands ThreadCall::invoke a change to entry 0, skipped
 * when the list is empty.
 */
#include "data/LoaderTable.h"

#include "data/DataTable.h"
#include "platform/ThreadCall.h"

namespace LoaderTable {

QList<quint32> widths(DataTable* table)
{
    return ThreadCall::blocking(table, [table] { return table->textLens; });
}

void setTimeWidth(DataTable* table, quint32 width)
{
    ThreadCall::invoke(table, [table, width] {
        if (!table->textLens.isEmpty())
            table->textLens[0] = width;
    });
}

} // namespace LoaderTable
