#include "control/ControlTrace.h"

Q_LOGGING_CATEGORY(lcMeter, "tarnwick.control.meter")
Q_LOGGING_CATEGORY(lcMeterTimeout, "tarnwick.control.timeout")
Q_LOGGING_CATEGORY(lcMeterLive, "tarnwick.control.live")
Q_LOGGING_CATEGORY(lcMeterDataSets, "tarnwick.control.datasets")
Q_LOGGING_CATEGORY(lcMeterManager, "tarnwick.control.manager")
