#ifndef TARNWICK_CONTROL_LOADSTEP_H
#define TARNWICK_CONTROL_LOADSTEP_H

#include <QtGlobal>

// How many records (or bytes) of a stored data set one progress step of its
// load counts: a hundredth of its size, at least 10.
namespace LoadStep {

inline uint of(qint64 size)
{
    return size > 100 ? uint(size / 100) : 10u;
}

} // namespace LoadStep

#endif
