#include "library/registers/csd.h"

#include <algorithm>

namespace carvisk {

namespace {

// Field extraction by register bit numbers (127 = top bit of raw byte 0).
std::uint32_t Bits(const std::array<std::uint8_t, CCSD::kSize>& raw, unsigned high, unsigned low) {
    std::uint32_t value = 0;
    for (unsigned bit = high + 1; bit-- > low;) {
        const unsigned byteIndex = 15 - bit / 8;
        value = (value << 1) | ((raw[byteIndex] >> (bit % 8)) & 1u);
    }
    return value;
}

}  // namespace

CCSD::CCSD(const std::uint8_t* raw) {
    std::copy(raw, raw + kSize, raw_.begin());
    // READ_BL_LEN is four bits, so 2^15 is the largest length and always fits 16 bits.
    readBlockLength_ = (1u << Bits(raw_, 83, 80)) & 0xFFFFu;
}

CCSD::~CCSD() = default;

std::uint64_t CCSD::BlockCountCapacity() const {
    const std::uint64_t cSize = Bits(raw_, 73, 62);
    const std::uint64_t cSizeMult = Bits(raw_, 49, 47);
    // Computed in 64 bits: the largest expressible card (4 GiB) would wrap to 0 in 32 bits.
    return (std::uint64_t{1} << (cSizeMult + 2)) * (cSize + 1) * readBlockLength_;
}

CSdCSD::CSdCSD(const std::uint8_t* raw) : CCSD(raw) { capacity_ = BlockCountCapacity(); }

CSdCSDV20::CSdCSDV20(const std::uint8_t* raw) : CSdCSD(raw) {
    const std::uint64_t cSize = Bits(raw_, 69, 48);
    capacity_ = (cSize + 1) * 512u * 1024u;
}

CMmcCSD::CMmcCSD(const std::uint8_t* raw) : CCSD(raw) { capacity_ = BlockCountCapacity(); }

std::unique_ptr<CCSD> CreateCsd(bool isMmc, const std::uint8_t* raw) {
    if (isMmc) return std::make_unique<CMmcCSD>(raw);
    if ((raw[0] >> 6) == 1) return std::make_unique<CSdCSDV20>(raw);
    return std::make_unique<CSdCSD>(raw);
}

}  // namespace carvisk
