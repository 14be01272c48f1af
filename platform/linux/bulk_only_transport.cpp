#include "platform/linux/bulk_only_transport.h"

#include <cstring>

namespace carvisk::platform::native {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

Status Broken(BulkOnlyChannel& channel, UsbOutcome outcome) {
    if (outcome == UsbOutcome::NoDevice) return Status::NotFound;
    BulkOnlyResetRecovery(channel);
    return Status::IoError;
}

}  // namespace

Status BulkOnlyResetRecovery(BulkOnlyChannel& channel) {
    const UsbOutcome reset = channel.MassStorageReset();
    const UsbOutcome in = channel.ClearHalt(true);
    const UsbOutcome out = channel.ClearHalt(false);
    if (reset == UsbOutcome::NoDevice || in == UsbOutcome::NoDevice || out == UsbOutcome::NoDevice) {
        return Status::NotFound;
    }
    return reset == UsbOutcome::Ok && in == UsbOutcome::Ok && out == UsbOutcome::Ok ? Status::Ok : Status::IoError;
}

bool ParseStatusWrapper(const std::uint8_t* csw, std::uint32_t size, const std::uint8_t (&cbw)[31],
                        CommandBlockResult& result) {
    if (size != kStatusWrapperSize || std::memcmp(csw, "USBS", 4) != 0 || std::memcmp(csw + 4, cbw + 4, 4) != 0) {
        return false;
    }
    const std::uint8_t status = csw[12];
    const std::uint32_t residue = Le32(csw + 8);
    if (status > CommandBlockResult::kPhaseError || residue > Le32(cbw + 8)) return false;
    result.status = status;
    result.residue = residue;
    return true;
}

Status BulkOnlyCommand(BulkOnlyChannel& channel, const std::uint8_t (&cbw)[31], void* data, std::uint32_t length,
                       bool dataIn, CommandBlockResult& result) {
    result = {};
    if (length != 0 && data == nullptr) return Status::InvalidArgument;

    // Command phase.
    UsbOutcome outcome = UsbOutcome::Stall;
    std::uint32_t moved = 0;
    for (int attempt = 0; attempt < kStallAttempts && outcome == UsbOutcome::Stall; ++attempt) {
        if (attempt > 0) channel.ClearHalt(false);
        outcome = channel.BulkOut(cbw, sizeof cbw, moved, kBulkTimeoutMs);
    }
    if (outcome != UsbOutcome::Ok || moved != sizeof cbw) return Broken(channel, outcome);

    // Data phase. A stall ends it early: the status wrapper still follows and tells the rest.
    if (length != 0) {
        moved = 0;
        outcome = dataIn ? channel.BulkIn(static_cast<std::uint8_t*>(data), length, moved, kBulkTimeoutMs)
                         : channel.BulkOut(static_cast<const std::uint8_t*>(data), length, moved, kBulkTimeoutMs);
        if (outcome == UsbOutcome::Stall) {
            channel.ClearHalt(dataIn);
        } else if (outcome != UsbOutcome::Ok) {
            return Broken(channel, outcome);
        }
        result.transferred = moved > length ? length : moved;
    }

    // Status phase.
    std::uint8_t csw[kStatusWrapperSize] = {};
    outcome = UsbOutcome::Stall;
    for (int attempt = 0; attempt < kStallAttempts && outcome == UsbOutcome::Stall; ++attempt) {
        if (attempt > 0) channel.ClearHalt(true);
        moved = 0;
        outcome = channel.BulkIn(csw, sizeof csw, moved, kBulkTimeoutMs);
    }
    if (outcome != UsbOutcome::Ok || !ParseStatusWrapper(csw, moved, cbw, result)) {
        const std::uint32_t transferred = result.transferred;
        result = {};
        result.transferred = transferred;
        return Broken(channel, outcome == UsbOutcome::Ok ? UsbOutcome::Error : outcome);
    }
    if (result.status == CommandBlockResult::kPhaseError) BulkOnlyResetRecovery(channel);
    return Status::Ok;
}

}  // namespace carvisk::platform::native
