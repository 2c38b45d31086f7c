/*
 * Returns the one process-wide link state; reset assigns a default-built one.
 */
#include "link/SerialLinkState.h"

SerialLinkState& serialLinkState()
{
    static SerialLinkState state;
    return state;
}

void resetSerialLinkState()
{
    serialLinkState() = SerialLinkState();
}
