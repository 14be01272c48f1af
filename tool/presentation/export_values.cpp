/*
 * Copies the results of one reading into the values behind the rows, narrowing the bad block
 * counts and the ECC capacity on the way.
 */
#include "tool/presentation/export_values.h"

namespace carvisk::tool {

ResultValues ResultValuesFromExports(const ExportResults& e) {
    ResultValues v;
    v.flashType = e.flashType;
    v.mpVersion = e.mpVersion;
    v.lifeMonitor = e.lifeMonitor;
    v.totalPhysicalBlockCount = e.totalPhysicalBlockCount;
    // The mask drops the upper bits instead of capping the value: 0x12345 becomes 0x2345, and
    // 0x10000 becomes 0.
    v.initialBadBlockCount = static_cast<std::uint16_t>(e.initialBadBlockCount & 0xFFFFu);
    v.laterBadBlockCount = static_cast<std::uint16_t>(e.laterBadBlockCount & 0xFFFFu);
    v.eccCapacity = static_cast<std::uint8_t>(e.eccCapacity & 0xFFu);
    v.powerCycleCount = e.powerCycleCount;
    v.abnormalShutdownCount = e.abnormalShutdownCount;
    v.averageEraseCount = e.averageEraseCount;
    v.maxEraseCount = e.maxEraseCount;
    v.totalEraseCount = e.totalEraseCount;
    v.peCycleCount = e.peCycleCount;
    v.minEraseCount = e.minEraseCount;
    v.minSpareBlockCount = e.minSpareBlockCount;
    return v;
}

}  // namespace carvisk::tool
