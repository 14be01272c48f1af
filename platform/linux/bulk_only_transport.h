// The USB mass-storage bulk-only transport as the vendor reader speaks it without its driver: the
// 31-byte command wrapper out, the data phase, the 13-byte status wrapper in and checked. The USB
// transfers sit behind BulkOnlyChannel so that every failure of the exchange can be scripted.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace carvisk::platform::native {

enum class UsbOutcome { Ok, Stall, Timeout, NoDevice, Error };

class BulkOnlyChannel {
public:
    virtual ~BulkOnlyChannel() = default;
    // One bulk transfer on the out or the in endpoint. `transferred` receives the bytes moved, also
    // when the transfer ends in a stall or a time-out.
    virtual UsbOutcome BulkOut(const std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred,
                               std::uint32_t timeoutMs) = 0;
    virtual UsbOutcome BulkIn(std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred,
                              std::uint32_t timeoutMs) = 0;
    virtual UsbOutcome ClearHalt(bool inEndpoint) = 0;
    // The class request Bulk-Only Mass Storage Reset to the interface.
    virtual UsbOutcome MassStorageReset() = 0;
};

// Bounded like the reader driver's nine seconds, for every phase.
inline constexpr std::uint32_t kBulkTimeoutMs = 9000;
inline constexpr std::uint32_t kStatusWrapperSize = 13;

// One command: Ok when a valid status wrapper came back (the command's own status, the residue and
// the bytes the data phase moved are in `result`); NotFound when the reader is gone; IoError when
// the exchange broke down (a stalled wrapper, a pipe that could not be cleared, a status stalled
// twice or missing), after reset recovery. A phase error is Ok with status 2 after a good reset
// recovery, so the caller goes on to ask the reader what went wrong.
Status BulkOnlyCommand(BulkOnlyChannel& channel, const std::uint8_t (&cbw)[31], void* data, std::uint32_t length,
                       bool dataIn, CommandBlockResult& result);

// Reset recovery: the mass storage reset, then clear halt on the in and the out endpoint. Ok only
// when all three succeeded; NotFound when the reader is gone.
Status BulkOnlyResetRecovery(BulkOnlyChannel& channel);

// Checks a status wrapper against the command wrapper it answers: size, "USBS" signature, the tag
// echoed, a known status, a residue no larger than the data phase. Fills status and residue.
bool ParseStatusWrapper(const std::uint8_t* csw, std::uint32_t size, const std::uint8_t (&cbw)[31],
                        CommandBlockResult& result);

}  // namespace carvisk::platform::native
