/*
 * Defines the trace category for the data-set manager panel, with debug lines off unless enabled.
 */
#include "ui/DataManagerTrace.h"

Q_LOGGING_CATEGORY(lcDataManager, "tarnwick.data.datamanager", QtInfoMsg)
