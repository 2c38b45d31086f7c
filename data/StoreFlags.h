#ifndef TARNWICK_DATA_STOREFLAGS_H
#define TARNWICK_DATA_STOREFLAGS_H

#include <atomic>

// Flags shared by every sample store of the process: whether samples are being
// recorded, downloaded into a data-set file or loaded from one. Only the
// worker thread changes them; loading and bufferingHDD are also read by the
// GUI thread (a zoom must not reopen a file a load or download is using).
namespace StoreFlags {

extern bool headerWritten;
extern bool recording;
extern std::atomic<bool> loading;
extern std::atomic<bool> bufferingHDD;

// Back to the state at start-up. For tests, which run many stores in one process.
void reset();

} // namespace StoreFlags

#endif
