#include "platform/linux/bulk_only_transport.h"

#include <cstring>

namespace carvisk::platform::native {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// The exchange broke down: reset recovery, unless the reader is gone already. A recovery that
// finds the reader gone says so too.
Status Broken(BulkOnlyChannel& channel, UsbOutcome outcome) {
    if (outcome == UsbOutcome::NoDevice) return Status::NotFound;
    return BulkOnlyResetRecovery(channel) == Status::NotFound ? Status::NotFound : Status::IoError;
}

// A cleared pipe is Ok; a clear that failed is a broken exchange (NoDevice when the reader is gone).
UsbOutcome Cleared(UsbOutcome clear) {
    return clear == UsbOutcome::Ok || clear == UsbOutcome::NoDevice ? clear : UsbOutcome::Error;
}

// The status wrapper: a zero-length packet that ended the data phase is read past once, and a stall
// is cleared once and the read tried again; anything more is for reset recovery.
UsbOutcome ReadStatusWrapper(BulkOnlyChannel& channel, std::uint8_t (&csw)[kStatusWrapperSize], std::uint32_t& moved) {
    bool skippedEmpty = false, cleared = false;
    for (;;) {
        moved = 0;
        const UsbOutcome outcome = channel.BulkIn(csw, sizeof csw, moved, kBulkTimeoutMs);
        if (outcome == UsbOutcome::Ok && moved == 0 && !skippedEmpty) {
            skippedEmpty = true;
            continue;
        }
        if (outcome == UsbOutcome::Stall && !cleared) {
            cleared = true;
            const UsbOutcome clear = Cleared(channel.ClearHalt(true));
            if (clear != UsbOutcome::Ok) return clear;
            continue;
        }
        return outcome;
    }
}

}  // namespace

Status BulkOnlyResetRecovery(BulkOnlyChannel& channel) {
    // The class reset, then bulk-in before bulk-out, as the bulk-only transport orders them.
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

    // Command phase. A reader that stalls the wrapper did not take it: no resend, reset recovery.
    std::uint32_t moved = 0;
    UsbOutcome outcome = channel.BulkOut(cbw, sizeof cbw, moved, kBulkTimeoutMs);
    if (outcome != UsbOutcome::Ok || moved != sizeof cbw) return Broken(channel, outcome);

    // Data phase. A stall ends it early: the status wrapper still follows and tells the rest.
    if (length != 0) {
        moved = 0;
        outcome = dataIn ? channel.BulkIn(static_cast<std::uint8_t*>(data), length, moved, kBulkTimeoutMs)
                         : channel.BulkOut(static_cast<const std::uint8_t*>(data), length, moved, kBulkTimeoutMs);
        result.transferred = moved > length ? length : moved;
        if (outcome == UsbOutcome::Stall) outcome = Cleared(channel.ClearHalt(dataIn));
        if (outcome != UsbOutcome::Ok) return Broken(channel, outcome);
    }

    // Status phase.
    std::uint8_t csw[kStatusWrapperSize] = {};
    outcome = ReadStatusWrapper(channel, csw, moved);
    if (outcome != UsbOutcome::Ok || !ParseStatusWrapper(csw, moved, cbw, result)) {
        return Broken(channel, outcome == UsbOutcome::Ok ? UsbOutcome::Error : outcome);
    }
    if (result.status == CommandBlockResult::kPhaseError) {
        const Status recovered = BulkOnlyResetRecovery(channel);
        if (recovered != Status::Ok) {
            result.status = CommandBlockResult::kFailed;
            return recovered == Status::NotFound ? Status::NotFound : Status::IoError;
        }
    }
    return Status::Ok;
}

}  // namespace carvisk::platform::native
