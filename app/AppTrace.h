#ifndef TARNWICK_APP_APPTRACE_H
#define TARNWICK_APP_APPTRACE_H

#include "platform/TraceLine.h"

#include <QLoggingCategory>

// Trace categories of the application shell, one per area. Their error lines go
// out as warnings; the others are debug output, off unless asked for, e.g. with
// QT_LOGGING_RULES="tarnwick.*.debug=true" (platform/TraceLine.h).
Q_DECLARE_LOGGING_CATEGORY(lcMain)        // start-up and exit ("MAIN: ")
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)  // the main window
Q_DECLARE_LOGGING_CATEGORY(lcPrefs)       // preferences and the configuration file
Q_DECLARE_LOGGING_CATEGORY(lcHelp)        // the help panel

// Trace texts carry their own separators, so the values follow them without
// added blanks or quotes.
#define APP_TRACE(category) TARNWICK_TRACE(category)

#endif
