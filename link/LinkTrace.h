#ifndef TARNWICK_LINK_LINKTRACE_H
#define TARNWICK_LINK_LINKTRACE_H

#include <QLoggingCategory>

// Trace categories of the meter link, one per area. Switch them off with
// QT_LOGGING_RULES, e.g. "tarnwick.*=false".
Q_DECLARE_LOGGING_CATEGORY(lcSerial)    // "STATUS/SERIAL", "ERROR/SERIAL", ...
Q_DECLARE_LOGGING_CATEGORY(lcDetect)    // the port scan
Q_DECLARE_LOGGING_CATEGORY(lcDecode)    // sample records into the store

// Trace texts carry their own separators ("Response = "), so the values
// follow them without added blanks or quotes.
#define LINK_TRACE(category) qCDebug(category).noquote().nospace()

#endif
