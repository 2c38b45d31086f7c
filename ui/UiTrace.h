#ifndef TARNWICK_UI_UITRACE_H
#define TARNWICK_UI_UITRACE_H

#include "platform/TraceLine.h"

#include <QLoggingCategory>

// Trace categories of the per-meter panels, one per area. Their error lines go
// out as warnings; the others are debug output, off unless asked for, e.g. with
// QT_LOGGING_RULES="tarnwick.*.debug=true" (platform/TraceLine.h). The
// per-refresh categories trace every refresh; keep them off for long runs.
Q_DECLARE_LOGGING_CATEGORY(lcPlot)             // DataPlot, its dock and controls
Q_DECLARE_LOGGING_CATEGORY(lcPlotRefresh)      // every plot refresh
Q_DECLARE_LOGGING_CATEGORY(lcNumDisplay)       // the numeric displays
Q_DECLARE_LOGGING_CATEGORY(lcControlPanel)     // the control panel
Q_DECLARE_LOGGING_CATEGORY(lcMeterPanel)       // the meter panel
Q_DECLARE_LOGGING_CATEGORY(lcMeterGui)         // the per-meter GUI
Q_DECLARE_LOGGING_CATEGORY(lcMeterGuiRefresh)  // every display refresh
Q_DECLARE_LOGGING_CATEGORY(lcMeterList)        // the meter list dock
Q_DECLARE_LOGGING_CATEGORY(lcDataView)         // the data view dock

// Trace texts carry their own separators ("Setting t0 = "), so the values
// follow them without added blanks or quotes.
#define UI_TRACE(category) TARNWICK_TRACE(category)

#endif
