#ifndef TARNWICK_PROTOCOL_PROTOCOLTRACE_H
#define TARNWICK_PROTOCOL_PROTOCOLTRACE_H

#include <QLoggingCategory>

// Trace category of the meter-text decoding. Switch it off with
// QT_LOGGING_RULES, e.g. "tarnwick.*=false".
Q_DECLARE_LOGGING_CATEGORY(lcProtocol)  // LegacyProtocol decoding

// Trace texts carry their own separators ("Response = "), so the values
// follow them without added blanks or quotes.
#define PROTOCOL_TRACE(category) qCDebug(category).noquote().nospace()

#endif
