// Histograms of per-VB counters (erase or read counts): at most a requested number of bins of
// consecutive value ranges, each counting the physical blocks whose counter falls into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "carvisk.h"

namespace carvisk {

// The object is handed to hosts as a CarviskQuantitative (carvisk.h), so its only data member is
// that plain struct: no virtual functions, no standard containers. The bins are one new[] array.
class CStatistics {
public:
    CStatistics(const std::uint32_t* values, const std::uint16_t* kinds, std::uint32_t entryCount,
                std::uint8_t unit, std::uint32_t ignoreValue);
    ~CStatistics();
    CStatistics(const CStatistics&) = delete;
    CStatistics& operator=(const CStatistics&) = delete;

    std::uint32_t BinCount() const { return data_.itemCount; }
    const _STATISTICS_ITEM& Bin(std::uint32_t index) const { return data_.items[index]; }
    // Contiguous bins, BinCount() of them; null when there are none.
    const _STATISTICS_ITEM* Bins() const { return data_.items; }

    // The host's view of this object (the same address).
    const CarviskQuantitative* HostView() const;

protected:
    void ReplaceBins(_STATISTICS_ITEM* bins, std::uint32_t count);
    const CarviskQuantitative& Data() const { return data_; }

private:
    CarviskQuantitative data_;
};

class CQuantitative : public CStatistics {
public:
    using CStatistics::CStatistics;

    // Rebuilds the bins. kind 0 counts every entry whose kind is non-zero, otherwise only entries of
    // that kind. A range without any valid counter, or binCount 0, leaves no bins.
    void Compute(std::uint16_t kind, std::uint32_t binCount);
};

static_assert(std::is_standard_layout_v<CQuantitative>, "hosts read CQuantitative as a C struct");
static_assert(sizeof(CQuantitative) == sizeof(CarviskQuantitative), "CQuantitative adds no members");
static_assert(sizeof(_STATISTICS_ITEM) == 12, "a bin is 12 bytes");
static_assert(offsetof(_STATISTICS_ITEM, upperBound) == 0 && offsetof(_STATISTICS_ITEM, lowerBound) == 4 &&
                  offsetof(_STATISTICS_ITEM, count) == 8,
              "bin field order");
static_assert(offsetof(CarviskQuantitative, items) == 0, "bins first");
static_assert(offsetof(CarviskQuantitative, itemCount) == sizeof(void*), "bin count after the bins");
static_assert(offsetof(CarviskQuantitative, values) == 2 * sizeof(void*), "counters after the bin count");
static_assert(offsetof(CarviskQuantitative, kinds) == 3 * sizeof(void*), "kinds after the counters");
static_assert(offsetof(CarviskQuantitative, entryCount) == 4 * sizeof(void*), "entry count after kinds");
static_assert(offsetof(CarviskQuantitative, unit) == 4 * sizeof(void*) + 4, "unit after entry count");
static_assert(offsetof(CarviskQuantitative, ignoreValue) == 4 * sizeof(void*) + 8, "ignore value last");

}  // namespace carvisk
