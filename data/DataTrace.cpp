#include "data/DataTrace.h"

Q_LOGGING_CATEGORY(lcFile, "tarnwick.data.file")
Q_LOGGING_CATEGORY(lcBuffer, "tarnwick.data.buffer")
Q_LOGGING_CATEGORY(lcSamples, "tarnwick.data.samples")
Q_LOGGING_CATEGORY(lcBufferFile, "tarnwick.data.bufferfile")
Q_LOGGING_CATEGORY(lcBufferFileRecords, "tarnwick.data.bufferfile.records")
Q_LOGGING_CATEGORY(lcRecording, "tarnwick.data.recording")
Q_LOGGING_CATEGORY(lcTable, "tarnwick.data.table")
Q_LOGGING_CATEGORY(lcTextFiles, "tarnwick.data.textfiles")
Q_LOGGING_CATEGORY(lcTextLines, "tarnwick.data.textfiles.lines")
