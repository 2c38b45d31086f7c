#include "data/LoaderTable.h"

#include "data/DataTable.h"

#include <QThread>

namespace LoaderTable {

QList<quint32> widths(DataTable* table)
{
    if (!table)
        return {};
    // A blocking call into this very thread would wait for itself.
    if (table->thread() == QThread::currentThread())
        return table->textLens;
    QList<quint32> copy;
    QMetaObject::invokeMethod(
        table, [table, &copy] { copy = table->textLens; }, Qt::BlockingQueuedConnection);
    return copy;
}

void setTimeWidth(DataTable* table, quint32 width)
{
    if (!table)
        return;
    const auto apply = [table, width] {
        if (!table->textLens.isEmpty())
            table->textLens[0] = width;
    };
    if (table->thread() == QThread::currentThread())
        apply();
    else
        QMetaObject::invokeMethod(table, apply, Qt::QueuedConnection);
}

} // namespace LoaderTable
