/*
 * Defines the lcProtocol trace category; messages below info level start disabled.
 */
#include "protocol/ProtocolTrace.h"

Q_LOGGING_CATEGORY(lcProtocol, "tarnwick.protocol", QtInfoMsg)
