// Decoding of the per-virtual-block tables that follow an erase-count, read-count or run-time-bad
// answer header. Pure functions over bytes, so that every rule is testable without a card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace carvisk::smart {

inline constexpr std::uint32_t kInvalidEraseCount = 0xFFFFFFFEu;
inline constexpr std::uint32_t kInvalidReadCount = 0xFFFFEu;
inline constexpr std::uint32_t kEraseCountCap = 100000u;
// No card has more than a few hundred thousand virtual blocks; anything far beyond is a damaged
// header, refused before arrays sized by it are allocated.
inline constexpr std::uint32_t kMaxEntryCount = 1u << 24;
// Global read counts address their entries with 16-bit indices, 0xFFFF meaning none.
inline constexpr std::uint32_t kMaxGlobalReadCountEntries = 0xFFFFu;

// Geometry fields of a converted header image that size the tables.
struct TableGeometry {
    std::uint32_t totalVbCountOfFlash = 0;
    std::uint32_t totalVbCountWithHash = 0;
    std::uint16_t vbGapOffset = 0;
    std::uint16_t vbGapNumber = 0;
};

// Number of table entries N, in unsigned 32-bit arithmetic as the firmware defines it.
std::uint32_t EntryCount(const TableGeometry& geometry);

// Big-endian 16-bit entry j of a raw table.
std::uint16_t RawEntry(const std::uint8_t* raw, std::size_t j);

// Each decoder expects `raw` to hold at least 2 * N bytes (the caller checks the transfer count).
void DecodeEraseCounts(const std::uint8_t* raw, std::uint32_t n, std::uint16_t eraseCountOffset,
                       std::vector<std::uint32_t>& out);
void DecodeNativeReadCounts(const std::uint8_t* raw, std::uint32_t n, std::vector<std::uint32_t>& out);
// Returns the number of entries whose whole 16-bit value is 2.
std::uint32_t DecodeRunTimeBad(const std::uint8_t* raw, std::uint32_t n, std::vector<std::uint8_t>& out);

// Global read counts: `pairs` holds `sectorCount` sectors alternating index sector / value sector;
// `remainder` holds `remainderBytes` bytes. `out` must already hold N entries set to invalid.
void ApplyGlobalReadCountPairs(const std::uint8_t* pairs, std::uint32_t sectorCount, std::vector<std::uint32_t>& out);
void ApplyGlobalReadCountRemainders(const std::uint8_t* remainder, std::size_t remainderBytes,
                                    std::vector<std::uint32_t>& out);

// Smallest and largest erase count below the invalid marker (0xFFFFFFFF and 0 when there is none).
std::uint32_t MinValidEraseCount(const std::vector<std::uint32_t>& counts);
std::uint32_t MaxValidEraseCount(const std::vector<std::uint32_t>& counts);

}  // namespace carvisk::smart
