/*
 * Stores sectors either in a map or in an image file, chosen by whether imagePath_ is empty. Read
 * and Write first check the range, then hold mutex_ while they move the data. A sector that was
 * never written has no map entry or lies beyond the data in the file, and Read supplies zeros for
 * it.
 */
#include "sim/sector_store.h"

#include <cstring>
#include <fstream>

namespace carvisk::sim {

SectorStore::SectorStore(std::uint64_t sectorCount, std::string imagePath)
    : sectorCount_(sectorCount), imagePath_(std::move(imagePath)) {
    if (!imagePath_.empty()) {
        // Create the image when missing; existing contents are the card's earlier life.
        std::ifstream probe(imagePath_, std::ios::binary);
        // The temporary stream creates an empty file and closes it at once. It must run only when
        // the probe fails, because opening for output alone would empty an existing image.
        if (!probe) std::ofstream(imagePath_, std::ios::binary);
    }
}

bool SectorStore::InRange(std::uint64_t lba, std::uint32_t count) const {
    // Written as a subtraction so that lba + count cannot wrap. On 100 sectors, lba 98 with count
    // 2 passes and with count 3 fails.
    return lba <= sectorCount_ && count <= sectorCount_ - lba;
}

bool SectorStore::Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) const {
    if (!InRange(lba, count)) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    if (imagePath_.empty()) {
        for (std::uint32_t i = 0; i < count; ++i) {
            auto it = sectors_.find(lba + i);
            if (it == sectors_.end())
                std::memset(out + std::size_t{i} * 512u, 0, 512);
            else
                std::memcpy(out + std::size_t{i} * 512u, it->second.data(), 512);
        }
        return true;
    }
    // Opened per request so that writes of other processes are seen at once.
    std::ifstream file(imagePath_, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(file.tellg());
    const std::uint64_t begin = lba * 512u;
    const std::uint64_t length = std::uint64_t{count} * 512u;
    // Zeroing first covers whatever the file does not reach. With a file of 1000 bytes, reading
    // sector 1 starts at 512 and takes 488 bytes; the other 24 stay zero.
    std::memset(out, 0, length);
    if (begin < fileSize) {
        const std::uint64_t available = std::min(length, fileSize - begin);
        file.seekg(static_cast<std::streamoff>(begin));
        file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(available));
        if (!file) return false;
    }
    return true;
}

bool SectorStore::Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* in) {
    if (!InRange(lba, count)) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    if (imagePath_.empty()) {
        for (std::uint32_t i = 0; i < count; ++i) {
            // Indexing creates the entry on the first write to a sector.
            std::memcpy(sectors_[lba + i].data(), in + std::size_t{i} * 512u, 512);
        }
        return true;
    }
    // Opening for both input and output keeps the existing contents, and fails if the image is
    // missing instead of creating it.
    std::fstream file(imagePath_, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) return false;
    file.seekp(static_cast<std::streamoff>(lba * 512u));
    file.write(reinterpret_cast<const char*>(in), static_cast<std::streamsize>(std::uint64_t{count} * 512u));
    // Flushing before the state is tested lets a failed buffered write show in the result.
    file.flush();
    return static_cast<bool>(file);
}

}  // namespace carvisk::sim
