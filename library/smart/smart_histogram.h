// A histogram that owns everything it points at: the counters, their entry kinds and the bins. Hosts
// are handed its CQuantitative, which stays valid exactly as long as this object.
#pragma once

#include <cstdint>
#include <vector>

#include "library/statistics.h"

namespace carvisk {

class SmartHistogram {
public:
    // Every entry counts (kind 1); counters at or above ignoreValue are left out.
    SmartHistogram(std::vector<std::uint32_t> values, std::uint8_t unit, std::uint32_t ignoreValue,
                   std::uint32_t binCount);
    SmartHistogram(const SmartHistogram&) = delete;
    SmartHistogram& operator=(const SmartHistogram&) = delete;

    const CQuantitative& Quantitative() const { return quantitative_; }
    const CarviskQuantitative* HostView() const { return quantitative_.HostView(); }

private:
    // Declared before the histogram, which points into them.
    std::vector<std::uint32_t> values_;
    std::vector<std::uint16_t> kinds_;
    CQuantitative quantitative_;
};

}  // namespace carvisk
