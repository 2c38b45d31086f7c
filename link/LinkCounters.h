#ifndef TARNWICK_LINK_LINKCOUNTERS_H
#define TARNWICK_LINK_LINKCOUNTERS_H

#include <QtGlobal>

// What the link made of a meter's stream, counted over the link's life, so
// that a test or a trace can set them beside what reached the store.
struct LinkCounters
{
    // Replies read as frames: samples, peaks, range changes, invalid ones
    // and the meter's no-sample answers.
    quint64 frames = 0;
    // Bytes that were no frame and were dropped (what "Not a frame" traces).
    quint64 droppedBytes = 0;
    // Replies dropped whole because a byte was added or lost on the line;
    // the reply to the next request starts clean.
    quint64 resyncs = 0;
    // Writes whose bytes did not go out within their wait.
    quint64 timeouts = 0;
};

#endif
