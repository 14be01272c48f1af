/*
 * Turns big-endian 16-bit table entries into per-block erase counts, read counts and bad-block
 * marks, keeping no state between calls. EntryCount gives the N that sizes the tables, and the
 * decoders read them through RawEntry. Global read counts need two passes in order: the pairs
 * overwrite entries, then the remainders add to them.
 */
#include "library/smart/detail_decoders.h"

namespace carvisk::smart {

std::uint32_t EntryCount(const TableGeometry& g) {
    // A zero gap offset counts as one group and adds no gap entries. With totals 2000 and 2010,
    // offset 1000 and gap number 8, N is (2 - 1) * 8 + 2010 = 2018.
    const std::uint32_t groups = g.vbGapOffset != 0 ? g.totalVbCountOfFlash / g.vbGapOffset : 1u;
    return (groups - 1u) * g.vbGapNumber + g.totalVbCountWithHash;
}

std::uint16_t RawEntry(const std::uint8_t* raw, std::size_t j) {
    return static_cast<std::uint16_t>((raw[2 * j] << 8) | raw[2 * j + 1]);
}

void DecodeEraseCounts(const std::uint8_t* raw, std::uint32_t n, std::uint16_t eraseCountOffset,
                       std::vector<std::uint32_t>& out) {
    out.assign(n, 0);
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t v = RawEntry(raw, j);
        if (v == 0xFFFEu) {
            out[j] = kInvalidEraseCount;
        } else {
            const std::uint32_t withOffset = v + eraseCountOffset;
            // A sum above the cap drops the offset, not the entry: 60000 with offset 50000 gives
            // 110000, so 60000 is stored.
            out[j] = withOffset <= kEraseCountCap ? withOffset : v;
        }
    }
}

void DecodeNativeReadCounts(const std::uint8_t* raw, std::uint32_t n, std::vector<std::uint32_t>& out) {
    out.assign(n, kInvalidReadCount);
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t v = RawEntry(raw, j);
        out[j] = v == 0xFFFEu ? kInvalidReadCount : v * 255u;
    }
}

std::uint32_t DecodeRunTimeBad(const std::uint8_t* raw, std::uint32_t n, std::vector<std::uint8_t>& out) {
    out.assign(n, 0);
    std::uint32_t status2 = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint16_t v = RawEntry(raw, j);
        // Only the low byte is kept, so 0x0102 is stored as 2 but not counted below.
        out[j] = static_cast<std::uint8_t>(v & 0xFFu);
        if (v == 2) ++status2;
    }
    return status2;
}

void ApplyGlobalReadCountPairs(const std::uint8_t* pairs, std::uint32_t sectorCount, std::vector<std::uint32_t>& out) {
    const std::size_t n = out.size();
    // An index sector without its value sector (odd count) is ignored.
    for (std::uint32_t s = 1; s < sectorCount; s += 2) {
        const std::uint8_t* indices = pairs + static_cast<std::size_t>(s - 1) * 512;
        const std::uint8_t* values = pairs + static_cast<std::size_t>(s) * 512;
        for (std::size_t k = 0; k < 256; ++k) {
            const std::uint16_t idx = RawEntry(indices, k);
            const std::uint16_t val = RawEntry(values, k);
            // An index that occurs twice keeps its last valid value.
            if (idx < n && idx != 0xFFFFu && val != 0xFFFFu) out[idx] = static_cast<std::uint32_t>(val) * 255u;
        }
    }
}

void ApplyGlobalReadCountRemainders(const std::uint8_t* remainder, std::size_t remainderBytes,
                                    std::vector<std::uint32_t>& out) {
    if (remainderBytes == 0) return;
    for (std::size_t l = 0; l < out.size(); ++l) {
        // A table shorter than `out` is reused from its start. A value of 3 with remainder 7 ends
        // as 3 * 255 + 7 = 772.
        const std::uint8_t r = remainder[l % remainderBytes];
        if (out[l] != kInvalidReadCount && r != 0xFFu) out[l] += r;
    }
}

std::uint32_t MinValidEraseCount(const std::vector<std::uint32_t>& counts) {
    std::uint32_t minimum = 0xFFFFFFFFu;
    for (std::uint32_t e : counts) {
        if (e < kInvalidEraseCount && e < minimum) minimum = e;
    }
    return minimum;
}

std::uint32_t MaxValidEraseCount(const std::vector<std::uint32_t>& counts) {
    // A result of 0 can also mean that every valid count is 0.
    std::uint32_t maximum = 0;
    for (std::uint32_t e : counts) {
        if (e < kInvalidEraseCount && e > maximum) maximum = e;
    }
    return maximum;
}

}  // namespace carvisk::smart
