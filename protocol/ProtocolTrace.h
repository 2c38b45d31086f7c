#ifndef TARNWICK_PROTOCOL_PROTOCOLTRACE_H
#define TARNWICK_PROTOCOL_PROTOCOLTRACE_H

#include "platform/TraceLine.h"

#include <QLoggingCategory>

// Trace category of the meter-text decoding. Its error lines go out as
// warnings; the others are debug output, off unless asked for, e.g. with
// QT_LOGGING_RULES="tarnwick.*.debug=true" (platform/TraceLine.h).
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)  // LegacyProtocol decoding

// Trace texts carry their own separators ("Response = "), so the values
// follow them without added blanks or quotes.
#define PROTOCOL_TRACE(category) TARNWICK_TRACE(category)

#endif
