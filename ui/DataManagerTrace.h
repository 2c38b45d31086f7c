#ifndef TARNWICK_UI_DATAMANAGERTRACE_H
#define TARNWICK_UI_DATAMANAGERTRACE_H

#include <QLoggingCategory>

// Trace category of the data-set manager panel. Its error lines go out as
// warnings; the others are debug output, off unless asked for, e.g. with
// QT_LOGGING_RULES="tarnwick.*.debug=true" (platform/TraceLine.h). Its lines
// are written with DATA_TRACE (data/DataTrace.h).
Q_DECLARE_LOGGING_CATEGORY(lcDataManager)

#endif
