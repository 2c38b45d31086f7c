#ifndef TARNWICK_PLATFORM_PLATFORMTRACE_H
#define TARNWICK_PLATFORM_PLATFORMTRACE_H

#include <QLoggingCategory>

// Trace category of the application log file's own troubles. Switch it off
// with QT_LOGGING_RULES, e.g. "tarnwick.*=false".
Q_DECLARE_LOGGING_CATEGORY(lcLogFile)

#endif
