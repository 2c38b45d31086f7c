#ifndef TARNWICK_LINK_NETWORKTRACE_H
#define TARNWICK_LINK_NETWORKTRACE_H

#include <QLoggingCategory>

// Trace category of the network discovery and the TCP link. Written with
// LINK_TRACE (link/LinkTrace.h).
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

#endif
