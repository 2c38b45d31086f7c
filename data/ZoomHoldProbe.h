#ifndef TARNWICK_DATA_ZOOMHOLDPROBE_H
#define TARNWICK_DATA_ZOOMHOLDPROBE_H

#include <QtGlobal>

#include <atomic>

// The longest time a zoom held the store's mutex in one go, for the zoom
// benchmark: two clock reads per hold, nothing else.
namespace ZoomHoldProbe {

inline std::atomic<qint64> longestNs { 0 };

inline void note(qint64 ns)
{
    qint64 seen = longestNs.load(std::memory_order_relaxed);
    while (ns > seen && !longestNs.compare_exchange_weak(seen, ns, std::memory_order_relaxed)) {
    }
}

inline void reset()
{
    longestNs.store(0, std::memory_order_relaxed);
}

} // namespace ZoomHoldProbe

#endif
