// Decoders of a card's 16-byte CSD register copy. Their one job here is the card capacity in bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace carvisk {

// Raw byte 0 holds register bits 127..120, byte 15 bits 7..0 (the order the card sends them).
class CCSD {
public:
    static constexpr std::size_t kSize = 16;

    virtual ~CCSD();

    std::uint64_t Capacity() const { return capacity_; }
    std::uint32_t ReadBlockLength() const { return readBlockLength_; }
    const std::array<std::uint8_t, kSize>& Raw() const { return raw_; }

protected:
    explicit CCSD(const std::uint8_t* raw);

    // Capacity of the SD 1.0 and MMC layouts: 2^(C_SIZE_MULT + 2) x (C_SIZE + 1) x block length.
    std::uint64_t BlockCountCapacity() const;

    std::array<std::uint8_t, kSize> raw_{};
    std::uint32_t readBlockLength_ = 0;
    std::uint64_t capacity_ = 0;
};

// SD card, CSD structure version 1.0.
class CSdCSD : public CCSD {
public:
    explicit CSdCSD(const std::uint8_t* raw);
};

// SD card, CSD structure version 2.0 (high capacity).
class CSdCSDV20 : public CSdCSD {
public:
    explicit CSdCSDV20(const std::uint8_t* raw);
};

// MultiMediaCard.
class CMmcCSD : public CCSD {
public:
    explicit CMmcCSD(const std::uint8_t* raw);
};

// Chooses the decoder: MMC when `isMmc`, else SD 2.0 when CSD_STRUCTURE is 1, else SD 1.0.
// Any 16 bytes make an object; the bytes are copied.
std::unique_ptr<CCSD> CreateCsd(bool isMmc, const std::uint8_t* raw);

}  // namespace carvisk
