#ifndef TARNWICK_PLATFORM_PLATFORMTRACE_H
#define TARNWICK_PLATFORM_PLATFORMTRACE_H

#include <QLoggingCategory>

// Trace category of the application log file's own troubles, written as
// warnings.
Q_DECLARE_LOGGING_CATEGORY(lcLogFile)

#endif
