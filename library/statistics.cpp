/*
 * Sorts counters into bins held in a structure the host can view. Compute drops the old bins,
 * finds the smallest and largest valid counter, lays bounds between them and counts in a second
 * pass. The bins are owned here; values and kinds are only pointed to, so they must stay valid for
 * as long as they are used.
 */
#include "library/statistics.h"

#include <algorithm>
#include <memory>

namespace carvisk {

CStatistics::CStatistics(const std::uint32_t* values, const std::uint16_t* kinds, std::uint32_t entryCount,
                         std::uint8_t unit, std::uint32_t ignoreValue)
    : data_{nullptr, 0, values, kinds, entryCount, unit, ignoreValue} {}

CStatistics::~CStatistics() { delete[] data_.items; }

const CarviskQuantitative* CStatistics::HostView() const {
    // A standard-layout object and its first member share their address.
    return reinterpret_cast<const CarviskQuantitative*>(this);
}

// Takes ownership of bins, which must come from new[] and must not be the array already held,
// since that is freed first.
void CStatistics::ReplaceBins(_STATISTICS_ITEM* bins, std::uint32_t count) {
    delete[] data_.items;
    data_.items = bins;
    data_.itemCount = count;
}

void CQuantitative::Compute(std::uint16_t kind, std::uint32_t binCount) {
    const CarviskQuantitative& d = Data();
    ReplaceBins(nullptr, 0);

    std::uint32_t lo = 0xFFFFFFFFu;
    std::uint32_t hi = 0;
    bool any = false;
    for (std::uint32_t i = 0; i < d.entryCount; ++i) {
        // The range covers every nonzero kind, not just the requested one, so different kinds over
        // the same data and binCount share their bounds.
        if (d.kinds[i] == 0 || d.values[i] >= d.ignoreValue) continue;
        lo = std::min(lo, d.values[i]);
        hi = std::max(hi, d.values[i]);
        any = true;
    }
    if (!any || binCount == 0) return;

    // Valid counters are below ignoreValue, so hi - lo + 1 cannot wrap to 0.
    const std::uint32_t span = hi - lo + 1;
    std::uint32_t n = binCount;
    std::uint32_t width = 1;
    if (span <= binCount) {
        n = span;
    } else {
        // Rounded up: 10 to 20 in 4 bins is span 11, width 3, bounds 10, 13, 16, 19, 20.
        width = span / binCount + (span % binCount != 0 ? 1 : 0);
    }

    // Bounds: at most n + 1 of them, the last always hi.
    auto bounds = std::make_unique<std::uint32_t[]>(std::size_t{n} + 1);
    std::uint32_t boundCount = 0;
    bounds[boundCount++] = lo;
    for (std::uint32_t j = 1; j < n; ++j) {
        bounds[boundCount] = bounds[boundCount - 1] + width;
        // Compared in 64 bits so a bound near the top of the range cannot wrap past hi.
        const bool reachesTop = std::uint64_t{hi} <= std::uint64_t{bounds[boundCount]} + width;
        ++boundCount;
        // Can stop short of binCount: 0 to 9 in 6 bins has width 2 and ends with 5 bins.
        if (reachesTop) break;
    }
    bounds[boundCount++] = hi;

    const std::uint32_t count = boundCount - 1;
    auto* bins = new _STATISTICS_ITEM[count];
    for (std::uint32_t i = 0; i < count; ++i) {
        bins[i].lowerBound = bounds[i];
        // Upper bounds are inclusive, so inner bins stop one below the next bound and the last one
        // keeps hi.
        bins[i].upperBound = (i + 1 == count) ? bounds[i + 1] : bounds[i + 1] - 1;
        bins[i].count = 0;
    }
    ReplaceBins(bins, count);

    for (std::uint32_t i = 0; i < d.entryCount; ++i) {
        const bool selected = kind == 0 ? d.kinds[i] != 0 : d.kinds[i] == kind;
        if (!selected || d.values[i] >= d.ignoreValue) continue;
        for (std::uint32_t b = 0; b < count; ++b) {
            // The bins do not overlap, so a selected counter adds unit to just one of them.
            if (bins[b].lowerBound <= d.values[i] && d.values[i] <= bins[b].upperBound) bins[b].count += d.unit;
        }
    }
}

}  // namespace carvisk
