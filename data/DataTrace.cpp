/*
 * Defines the data code's nine trace categories, each with info as its lowest default level, so
 * their debug output stays off until logging rules enable it.
 */
#include "data/DataTrace.h"

Q_LOGGING_CATEGORY(lcFile, "tarnwick.data.file", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBuffer, "tarnwick.data.buffer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSamples, "tarnwick.data.samples", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBufferFile, "tarnwick.data.bufferfile", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBufferFileRecords, "tarnwick.data.bufferfile.records", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRecording, "tarnwick.data.recording", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTable, "tarnwick.data.table", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTextFiles, "tarnwick.data.textfiles", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTextLines, "tarnwick.data.textfiles.lines", QtInfoMsg)
