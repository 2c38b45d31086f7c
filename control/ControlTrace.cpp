/*
 * Defines the five control trace categories declared in the header; each logs info and above by
 * default, and debug is off unless enabled.
 */
#include "control/ControlTrace.h"

Q_LOGGING_CATEGORY(lcMeter, "tarnwick.control.meter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterTimeout, "tarnwick.control.timeout", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterLive, "tarnwick.control.live", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterDataSets, "tarnwick.control.datasets", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMeterManager, "tarnwick.control.manager", QtInfoMsg)
