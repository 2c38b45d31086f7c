/*
 * Splits the text of a table's "dataTextBox" into lines; a null table, a missing box or empty text
 * all give an empty list.
 */
#ifndef TARNWICK_TESTS_CONTROL_TABLELINES_H
#define TARNWICK_TESTS_CONTROL_TABLELINES_H

#include "ui/DataTable.h"

#include <QPlainTextEdit>
#include <QStringList>

// The lines a data table shows.
inline QStringList tableLines(DataTable* table)
{
    QPlainTextEdit* text = table ? table->findChild<QPlainTextEdit*>(QStringLiteral("dataTextBox")) : nullptr;
    if (!text || text->toPlainText().isEmpty())
        return {};
    return text->toPlainText().split(QLatin1Char('\n'));
}

#endif
