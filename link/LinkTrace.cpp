#include "link/LinkTrace.h"

Q_LOGGING_CATEGORY(lcSerial, "tarnwick.link.serial")
Q_LOGGING_CATEGORY(lcDetect, "tarnwick.link.detect")
Q_LOGGING_CATEGORY(lcProtocol, "tarnwick.link.protocol")
Q_LOGGING_CATEGORY(lcLogFile, "tarnwick.link.logfile")
