/*
 * Defines the three link trace categories, enabled from info level up.
 */
#include "link/LinkTrace.h"

Q_LOGGING_CATEGORY(lcSerial, "tarnwick.link.serial", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDetect, "tarnwick.link.detect", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDecode, "tarnwick.link.decode", QtInfoMsg)
