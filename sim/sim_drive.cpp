/*
 * Carries out SCSI requests against an emulated card and arbitrates a volume lock, inside the
 * process by owner pointer and across processes through a lock file next to the card image.
 * Execute numbers each request, uses that number and the lock to choose whether it is refused,
 * failed, cut in half or run whole, and logs the result; ExecuteOnCard checks the command bytes
 * and moves the data. One mutex guards the request counter and the lock state, but it is not held
 * while a command runs on the card.
 */
#include "sim/sim_drive.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "sim/bytes.h"

namespace carvisk::sim {
namespace {

const char* OpName(std::uint8_t op) {
    switch (op) {
        case 0x28:
            return "READ(10)";
        case 0x2A:
            return "WRITE(10)";
        case 0x25:
            return "READ CAPACITY(10)";
        case 0x00:
            return "TEST UNIT READY";
        default:
            return "SCSI";
    }
}

}  // namespace

SimDrive::SimDrive(DriveSettings settings, std::shared_ptr<CardEmulator> card, DeviceFaults faults, std::string logFile)
    : settings_(std::move(settings)), card_(std::move(card)), faults_(std::move(faults)), log_(std::move(logFile)) {}

// Events logged here do not advance commands_, so they never shift the numbers that the fault
// switches refer to.
void SimDrive::LogEvent(const char* what, std::uint64_t lba, std::uint32_t length, bool ok) {
    log_.Add({what, lba, length, card_ ? card_->Mode() : 0, ok});
}

void SimDrive::Execute(ScsiCall& call, const void* owner) {
    if (faults_.latencyMs != 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults_.latencyMs));
    std::uint32_t index;
    {
        // The number is taken in its own scope because LockedAgainst below locks the same
        // non-recursive mutex; keeping this guard would deadlock. Numbering starts at 1.
        std::lock_guard<std::mutex> guard(mutex_);
        index = ++commands_;
    }
    const std::uint8_t op = call.cdb[0];
    const std::uint64_t lba = (op == 0x28 || op == 0x2A) ? GetBe32(call.cdb + 2) : 0;
    // Read before the command runs, so the log shows the mode the request met, whatever the
    // command does to it.
    const int mode = card_ ? card_->Mode() : 0;
    call.status = 0;
    call.senseLength = 0;
    call.residual = 0;
    // A refused request has still used up its number and is still logged. A null owner skips the
    // lock check.
    if (faults_.failCommands.count(index) != 0 || (owner != nullptr && LockedAgainst(owner))) {
        call.delivered = false;
    } else if (faults_.scsiStatusCommands.count(index) != 0) {
        call.delivered = true;
        SetCheckCondition(call, 0x04, 0x44);  // hardware error, internal target failure
        // Assigned after SetCheckCondition so that the configured status is the one that stands.
        call.status = faults_.scsiStatus;
    } else {
        call.delivered = true;
        if (faults_.shortTransferCommands.count(index) != 0 && call.length >= 2 && op == 0x2A) {
            // The device received only the first half: the whole sectors in it are written.
            const std::uint32_t sectors = call.length / 2 / 512;
            // Three sectors (1536 bytes) give 1536 / 2 / 512 = 1: one sector is written and the
            // residual is 1024. A single sector gives 0, so the card is not touched and the
            // residual is the full 512. Working on a copy keeps call.length intact for the
            // residual and the log.
            ScsiCall half = call;
            PutBe16(half.cdb + 7, static_cast<std::uint16_t>(sectors));
            half.length = sectors * 512;
            if (sectors != 0) ExecuteOnCard(half);
            call.status = half.status;
            call.residual = call.length - half.length;
        } else if (faults_.shortTransferCommands.count(index) != 0 && call.length >= 2) {
            // Only the first half of the data phase moves; the rest of an in-buffer stays untouched.
            ScsiCall half = call;
            // The command runs at full length into scratch, so the length checks in ExecuteOnCard
            // still pass; the cut happens only when copying back.
            std::vector<std::uint8_t> scratch(call.length, 0);
            half.buffer = scratch.data();
            ExecuteOnCard(half);
            if (call.direction == DataDirection::In) std::memcpy(call.buffer, scratch.data(), call.length / 2);
            call.status = half.status;
            call.residual = call.length - call.length / 2;
        } else {
            ExecuteOnCard(call);
        }
    }
    log_.Add({OpName(op), lba, call.length, mode, call.delivered && call.status == 0});
}

// Success paths return without writing the status, so the caller must have set it to 0 beforehand,
// as Execute does.
void SimDrive::ExecuteOnCard(ScsiCall& call) {
    if (!card_) {
        SetCheckCondition(call, 0x02, 0x3A);  // not ready, medium not present
        return;
    }
    const std::uint8_t op = call.cdb[0];
    switch (op) {
        case 0x00:
            return;
        case 0x25: {
            if (call.direction != DataDirection::In || call.length < 8) return SetCheckCondition(call, 0x05, 0x24);
            const std::uint64_t last = card_->SectorCount() - 1;
            // The answer is the last address, not the count, and saturates at 0xFFFFFFFF when it
            // does not fit 32 bits.
            PutBe32(call.buffer, last > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(last));
            PutBe32(call.buffer + 4, 512);
            return;
        }
        case 0x28:
        case 0x2A: {
            const bool write = op == 0x2A;
            const std::uint32_t lba = GetBe32(call.cdb + 2);
            const std::uint32_t count = GetBe16(call.cdb + 7);
            const std::uint64_t bytes = std::uint64_t{count} * 512;
            if (call.direction != (write ? DataDirection::Out : DataDirection::In) || call.length < bytes) {
                return SetCheckCondition(call, 0x05, 0x24);  // illegal request, invalid field in CDB
            }
            // Added in 64 bits: address 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits and pass.
            // This check comes before write protection, so an out-of-range write to a read-only
            // volume reports the range.
            if (std::uint64_t{lba} + count > card_->SectorCount()) return SetCheckCondition(call, 0x05, 0x21);
            if (write && settings_.readOnly) return SetCheckCondition(call, 0x07, 0x27);  // write protected
            const bool ok = write ? card_->Write(lba, count, call.buffer) : card_->Read(lba, count, call.buffer);
            if (!ok) SetCheckCondition(call, 0x03, 0x11);  // medium error
            return;
        }
        default:
            return SetCheckCondition(call, 0x05, 0x20);  // invalid command operation code
    }
}

bool SimDrive::Lock(const void* owner) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A volume that is locked refuses another lock request, also on the handle that holds it.
    if (!settings_.canLock || lockOwner_ != nullptr) return false;
    if (card_ && !card_->ImagePath().empty()) {
        if (!imageLock_) imageLock_ = std::make_unique<SharedFile>(card_->ImagePath() + ".lock");
        // The owner is recorded only after the image lock is won, so a failed attempt leaves the
        // volume unowned.
        if (!imageLock_->TryLock()) return false;
    }
    lockOwner_ = owner;
    return true;
}

bool SimDrive::Unlock(const void* owner) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (lockOwner_ != owner) return false;
    lockOwner_ = nullptr;
    if (imageLock_) imageLock_->Unlock();
    return true;
}

bool SimDrive::LockedAgainst(const void* owner) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Must come before the probe, which ends in Unlock on the same SharedFile that carries a held
    // lock and could release it.
    if (lockOwner_ != nullptr) return lockOwner_ != owner;
    if (!card_ || card_->ImagePath().empty()) return false;
    // Not held here: a lock another process holds on the image shows as a failing probe.
    if (!imageLock_) imageLock_ = std::make_unique<SharedFile>(card_->ImagePath() + ".lock");
    // A lock file that cannot be opened also fails here, so the volume then counts as locked.
    if (!imageLock_->TryLock()) return true;
    imageLock_->Unlock();
    return false;
}

bool SimDrive::LockedByOther(const void* owner) const {
    std::lock_guard<std::mutex> guard(mutex_);
    // A null owner differs from every holder, which is how Locked() asks whether anyone in this
    // process holds the lock.
    return lockOwner_ != nullptr && lockOwner_ != owner;
}

}  // namespace carvisk::sim
