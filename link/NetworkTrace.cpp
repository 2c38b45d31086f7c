/*
 * Defines the network trace category, enabled from info level up.
 */
#include "link/NetworkTrace.h"

Q_LOGGING_CATEGORY(lcNetwork, "tarnwick.link.network", QtInfoMsg)
