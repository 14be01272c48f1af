// The card's flash as the host sees it: 512-byte sectors, zero until written. Kept in memory, or in
// an image file so that several modules and processes see the same sectors.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace carvisk::sim {

class SectorStore {
public:
    // imagePath empty: memory only. Otherwise sectors live in that file (created when missing, grown
    // only as far as the highest sector written, so it stays small or sparse).
    SectorStore(std::uint64_t sectorCount, std::string imagePath);

    std::uint64_t SectorCount() const { return sectorCount_; }
    // False when the range leaves the card or the image file fails.
    bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) const;
    bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* in);

private:
    bool InRange(std::uint64_t lba, std::uint32_t count) const;

    std::uint64_t sectorCount_;
    std::string imagePath_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::array<std::uint8_t, 512>> sectors_;
};

}  // namespace carvisk::sim
