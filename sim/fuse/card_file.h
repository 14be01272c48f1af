// One simulated card as a file of bytes: reads and writes at any offset become READ(10) and WRITE(10)
// commands of the card's drive, so the drive's command log and fault switches see what the kernel
// sent and the firmware answers exactly as it does in the in-process world.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "sim/sim_drive.h"

namespace carvisk::sim {

class CardFile {
public:
    // The drive must hold a card.
    explicit CardFile(std::shared_ptr<SimDrive> drive);

    std::uint64_t Size() const { return size_; }

    // Bytes moved, or a negative errno value: -EIO when the drive refuses a command, -ENOSPC for a
    // write that leaves the card. Reads stop at the end of the card.
    long Read(std::uint64_t offset, std::size_t length, std::uint8_t* out);
    long Write(std::uint64_t offset, std::size_t length, const std::uint8_t* in);

private:
    bool Transfer(bool write, std::uint64_t lba, std::uint32_t count, std::uint8_t* buffer);

    std::shared_ptr<SimDrive> drive_;
    std::uint64_t size_;
    // A partial-sector write is a read, a merge and a write; nothing may come between them.
    std::mutex mutex_;
};

}  // namespace carvisk::sim
