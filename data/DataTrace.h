#ifndef TARNWICK_DATA_DATATRACE_H
#define TARNWICK_DATA_DATATRACE_H

#include "platform/TraceLine.h"

#include <QLoggingCategory>

// Trace categories of the data and storage code, one per area. Their error
// lines go out as warnings; the others are debug output, off unless asked for,
// e.g. with QT_LOGGING_RULES="tarnwick.*.debug=true" (platform/TraceLine.h).
// The per-sample, per-record and per-line categories cost more than the work
// they trace; keep them off for long runs.
Q_DECLARE_LOGGING_CATEGORY(lcFile)              // FileControl, unsafe file names
Q_DECLARE_LOGGING_CATEGORY(lcBuffer)            // sample store set-up, column format, clearing, view
Q_DECLARE_LOGGING_CATEGORY(lcSamples)           // every appended sample
Q_DECLARE_LOGGING_CATEGORY(lcBufferFile)        // buffer files: create, flush, read back
Q_DECLARE_LOGGING_CATEGORY(lcBufferFileRecords) // every record written to a buffer file
Q_DECLARE_LOGGING_CATEGORY(lcRecording)         // the record file
Q_DECLARE_LOGGING_CATEGORY(lcTable)             // the text tables
Q_DECLARE_LOGGING_CATEGORY(lcTextFiles)         // text data files: saving, SD-file bytes, loading
Q_DECLARE_LOGGING_CATEGORY(lcTextLines)         // every line written or loaded as text

// Trace texts carry their own separators ("Setting t0 = "), so the values
// follow them without added blanks or quotes.
#define DATA_TRACE(category) TARNWICK_TRACE(category)

#endif
