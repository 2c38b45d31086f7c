/*
 * Defines lcTable, the logging category of the table traces.
 */
#include "data/TableTrace.h"

Q_LOGGING_CATEGORY(lcTable, "tarnwick.data.table")
