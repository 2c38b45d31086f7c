#ifndef TARNWICK_PLATFORM_MEMORYSTATUS_H
#define TARNWICK_PLATFORM_MEMORYSTATUS_H

#include <QtGlobal>

// The main window's memory report asks for the physical memory: our own
// stand-in for that query, read from the kernel.
struct MemoryStatusInfo
{
    quint64 totalPhysBytes = 0;
    quint64 availPhysBytes = 0;
};

namespace MemoryStatus {

// Fills info and returns true when the kernel reported the memory.
bool query(MemoryStatusInfo* info);

} // namespace MemoryStatus

#endif
