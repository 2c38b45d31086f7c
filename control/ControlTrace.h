#ifndef TARNWICK_CONTROL_CONTROLTRACE_H
#define TARNWICK_CONTROL_CONTROLTRACE_H

#include "platform/TraceLine.h"

#include <QLoggingCategory>

// Trace categories of the meter controller, one per area. Their error lines go
// out as warnings; the others are debug output, off unless asked for, e.g. with
// QT_LOGGING_RULES="tarnwick.*.debug=true" (platform/TraceLine.h).
Q_DECLARE_LOGGING_CATEGORY(lcMeter)          // start-up, settings, ranges, stops
Q_DECLARE_LOGGING_CATEGORY(lcMeterTimeout)   // operations, time-outs and retries
Q_DECLARE_LOGGING_CATEGORY(lcMeterLive)      // every live sample and peak
Q_DECLARE_LOGGING_CATEGORY(lcMeterDataSets)  // directory, downloads, deletes, files
Q_DECLARE_LOGGING_CATEGORY(lcMeterManager)   // the meter manager

// Trace texts carry their own separators ("thread = "), so the values
// follow them without added blanks or quotes.
#define CONTROL_TRACE(category) TARNWICK_TRACE(category)

#endif
