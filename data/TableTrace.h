#ifndef TARNWICK_DATA_TABLETRACE_H
#define TARNWICK_DATA_TABLETRACE_H

#include <QLoggingCategory>

// Trace category of the text tables ("STATUS/DATATABLE", "ERROR/TABLE", ...).
Q_DECLARE_LOGGING_CATEGORY(lcTable)

#endif
