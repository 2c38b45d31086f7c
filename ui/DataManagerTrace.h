#ifndef TARNWICK_UI_DATAMANAGERTRACE_H
#define TARNWICK_UI_DATAMANAGERTRACE_H

#include <QLoggingCategory>

// Trace category of the data-set manager panel. Switch it off with
// QT_LOGGING_RULES, e.g. "tarnwick.*=false". Its lines are written with
// DATA_TRACE (data/DataTrace.h).
Q_DECLARE_LOGGING_CATEGORY(lcDataManager)

#endif
