#include "link/LinkTrace.h"

Q_LOGGING_CATEGORY(lcSerial, "tarnwick.link.serial")
Q_LOGGING_CATEGORY(lcDetect, "tarnwick.link.detect")
Q_LOGGING_CATEGORY(lcDecode, "tarnwick.link.decode")
