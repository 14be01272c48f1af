// The values the rows show, from what the library's exports return: the one place that cuts each
// to the width the tool keeps.
#pragma once

#include <cstdint>
#include <string>

#include "tool/presentation/result_texts.h"

namespace carvisk::tool {

// The exports' results of one successful reading, at the width the library returns them; the texts
// already widened as the tool widens the library's narrow text.
struct ExportResults {
    std::wstring mpVersion;
    std::wstring flashType;
    std::uint32_t abnormalShutdownCount = 0;
    std::uint32_t powerCycleCount = 0;
    std::uint32_t initialBadBlockCount = 0;  // the tool keeps the low 16 bits
    std::uint32_t laterBadBlockCount = 0;    // the tool keeps the low 16 bits
    std::uint32_t totalEraseCount = 0;
    std::uint32_t averageEraseCount = 0;
    double lifeMonitor = 0.0;
    std::uint32_t totalPhysicalBlockCount = 0;
    std::uint32_t eccCapacity = 0;  // the tool keeps the low 8 bits
    std::uint32_t peCycleCount = 0;
    std::uint32_t maxEraseCount = 0;
    std::uint32_t minEraseCount = 0;
    std::uint32_t minSpareBlockCount = 0;
};

ResultValues ResultValuesFromExports(const ExportResults& results);

}  // namespace carvisk::tool
