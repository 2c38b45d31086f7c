#ifndef TARNWICK_LINK_LINKTRACE_H
#define TARNWICK_LINK_LINKTRACE_H

#include "platform/TraceLine.h"

#include <QLoggingCategory>

// Trace categories of the meter link, one per area. Their error lines go out as
// warnings; the others are debug output, off unless asked for, e.g. with
// QT_LOGGING_RULES="tarnwick.*.debug=true" (platform/TraceLine.h).
Q_DECLARE_LOGGING_CATEGORY(lcSerial)    // "STATUS/SERIAL", "ERROR/SERIAL", ...
Q_DECLARE_LOGGING_CATEGORY(lcDetect)    // the port scan
Q_DECLARE_LOGGING_CATEGORY(lcDecode)    // sample records into the store

// Trace texts carry their own separators ("Response = "), so the values
// follow them without added blanks or quotes.
#define LINK_TRACE(category) TARNWICK_TRACE(category)

#endif
