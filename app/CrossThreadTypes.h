#ifndef TARNWICK_APP_CROSSTHREADTYPES_H
#define TARNWICK_APP_CROSSTHREADTYPES_H

// Every argument type that travels in a queued signal between the GUI thread
// and the worker thread: Qt drops a queued call whose argument type is not
// registered, saying no more than "Cannot queue arguments of type". Called by
// the start-up before the first connection is made; may be called again.
namespace CrossThreadTypes {
void registerAll();
}

#endif
