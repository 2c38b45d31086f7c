#include "platform/MemoryStatus.h"

#include <sys/sysinfo.h>

namespace MemoryStatus {

bool query(MemoryStatusInfo* info)
{
    struct sysinfo si {};
    if (!info || sysinfo(&si) != 0)
        return false;
    const quint64 unit = si.mem_unit ? si.mem_unit : 1;
    info->totalPhysBytes = quint64(si.totalram) * unit;
    // Free memory plus what the kernel gives back on demand from its buffers.
    info->availPhysBytes = (quint64(si.freeram) + quint64(si.bufferram)) * unit;
    return true;
}

} // namespace MemoryStatus
