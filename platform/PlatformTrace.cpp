/*
 * Defines the log-file trouble category, with info messages and above enabled by default.
 */
#include "platform/PlatformTrace.h"

Q_LOGGING_CATEGORY(lcLogFile, "tarnwick.logfile", QtInfoMsg)
