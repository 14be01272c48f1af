/*
 * Maps byte ranges of a card onto whole-sector SCSI commands. Read and Write check the range
 * against size_, widen it to the sectors it touches and hand those to Transfer, which splits them
 * into commands the drive can take. Both hold mutex_ from the first command to the last, and
 * Transfer relies on that because it takes no lock itself.
 */
#include "sim/fuse/card_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "sim/bytes.h"

namespace carvisk::sim {
namespace {

// READ(10)/WRITE(10) carry a 16-bit count; the kernel never sends requests this large anyway.
constexpr std::uint32_t kMaxSectorsPerCommand = 0x8000;

}  // namespace

CardFile::CardFile(std::shared_ptr<SimDrive> drive) : drive_(std::move(drive)) {
    if (!drive_ || drive_->Card() == nullptr) throw std::invalid_argument("the drive holds no card");
    // Exactly 2^32 sectors still pass, since the last address is then 0xFFFFFFFF.
    const std::uint64_t sectors = drive_->Card()->SectorCount();
    // READ(10) addresses 32-bit sectors: beyond that the drive cannot be reached sector by sector.
    if (sectors > 0x100000000ull) throw std::invalid_argument("card too large for READ(10)");
    size_ = sectors * kSectorSize;
}

// Sends the range in pieces: 0x8001 sectors become one command of 0x8000 and one of 1. It stops at
// the first failure, so the pieces of a write sent before that have already gone to the drive.
bool CardFile::Transfer(bool write, std::uint64_t lba, std::uint32_t count, std::uint8_t* buffer) {
    while (count != 0) {
        const std::uint32_t n = std::min(count, kMaxSectorsPerCommand);
        ScsiCall call;
        call.cdb[0] = write ? 0x2A : 0x28;
        // The cast loses nothing: the constructor limits the card to 32-bit sector addresses and
        // the callers keep the range inside size_.
        PutBe32(call.cdb + 2, static_cast<std::uint32_t>(lba));
        PutBe16(call.cdb + 7, static_cast<std::uint16_t>(n));
        call.cdbLength = 10;
        call.direction = write ? DataDirection::Out : DataDirection::In;
        call.buffer = buffer;
        call.length = n * static_cast<std::uint32_t>(kSectorSize);
        drive_->Execute(call);
        if (!call.delivered || call.status != 0) return false;
        lba += n;
        count -= n;
        buffer += std::size_t{n} * kSectorSize;
    }
    return true;
}

long CardFile::Read(std::uint64_t offset, std::size_t length, std::uint8_t* out) {
    if (offset >= size_) return 0;
    // The check above keeps the subtraction from wrapping below zero.
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    if (length == 0) return 0;
    std::lock_guard<std::mutex> guard(mutex_);
    const std::uint64_t first = offset / kSectorSize;
    // The last sector is inclusive, which needs a length above zero. With 512-byte sectors, offset
    // 500 and length 100 touch sectors 0 and 1, so count is 2.
    const std::uint64_t last = (offset + length - 1) / kSectorSize;
    const auto count = static_cast<std::uint32_t>(last - first + 1);
    // An aligned range fills the caller's buffer directly. Otherwise whole sectors would overrun
    // it, so they go through a temporary buffer.
    if (offset % kSectorSize == 0 && length % kSectorSize == 0) {
        return Transfer(false, first, count, out) ? static_cast<long>(length) : -EIO;
    }
    std::vector<std::uint8_t> sectors(std::size_t{count} * kSectorSize);
    if (!Transfer(false, first, count, sectors.data())) return -EIO;
    std::memcpy(out, sectors.data() + offset % kSectorSize, length);
    return static_cast<long>(length);
}

long CardFile::Write(std::uint64_t offset, std::size_t length, const std::uint8_t* in) {
    // Comparing with the space left avoids an overflow in offset + length. A write that would pass
    // the end is refused whole, not shortened.
    if (offset > size_ || length > size_ - offset) return -ENOSPC;
    if (length == 0) return 0;
    std::lock_guard<std::mutex> guard(mutex_);
    const std::uint64_t first = offset / kSectorSize;
    const std::uint64_t last = (offset + length - 1) / kSectorSize;
    const auto count = static_cast<std::uint32_t>(last - first + 1);
    std::vector<std::uint8_t> sectors(std::size_t{count} * kSectorSize);
    const std::size_t head = offset % kSectorSize;
    const std::size_t tail = (offset + length) % kSectorSize;
    // Only the sectors the write covers in part are read first, so a whole-sector write reaches the
    // card as exactly one write, as it would from a real host.
    if (head != 0 && !Transfer(false, first, 1, sectors.data())) return -EIO;
    // The last sector is read only if the head read has not already fetched it. Offset 100, length
    // 50 needs one read, for the head; offset 0, length 50 needs one here; offset 500, length 100
    // needs both.
    if (tail != 0 && (last != first || head == 0) &&
        !Transfer(false, last, 1, sectors.data() + (count - 1) * kSectorSize)) {
        return -EIO;
    }
    // The merge must follow the reads, which would otherwise overwrite the new bytes.
    std::memcpy(sectors.data() + head, in, length);
    return Transfer(true, first, count, sectors.data()) ? static_cast<long>(length) : -EIO;
}

}  // namespace carvisk::sim
