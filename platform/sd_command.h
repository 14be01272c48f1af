// The only SD/eMMC commands Carvisk sends outside its own family's road, as the seam carries them: a
// plain type with no calls, so the command plan above the seam and the encoders below it share it.
// Three kinds and no others: GEN_CMD (56) reading a health block, GEN_CMD writing the request block
// of a two-step family, and SEND_EXT_CSD (8) on an eMMC. None of them touches user data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace carvisk::platform {

enum class SdCommandKind : std::uint8_t { GenCmdRead, GenCmdWrite, SendExtCsd };

inline constexpr std::size_t kSdDataBlockSize = 512;
// A batch goes to the card in one call, so that no other process's command comes between its steps.
inline constexpr std::size_t kMaxSdBatch = 2;
// Bounds of every wait: a pause after a command, the card's answer, the data transfer.
inline constexpr std::uint32_t kMaxSdPauseMicroseconds = 1'000'000;
inline constexpr std::uint32_t kSdCommandTimeoutMilliseconds = 1'000;
inline constexpr std::uint32_t kSdDataTimeoutNanoseconds = 1'000'000'000;

struct SdCommand {
    SdCommandKind kind = SdCommandKind::GenCmdRead;
    // GEN_CMD: bit 0 is the direction (1 = read), the rest selects the vendor's page.
    std::uint32_t arg = 0;
    std::uint8_t* data = nullptr;              // kSdDataBlockSize bytes, in or out
    std::uint32_t pauseAfterMicroseconds = 0;  // at most kMaxSdPauseMicroseconds
};

// Whether a command is one of the three, well-formed: GEN_CMD's direction bit agrees with its kind,
// SEND_EXT_CSD has argument 0, the data block is there and the pause is bounded.
constexpr bool IsAllowedSdCommand(const SdCommand& command) {
    if (command.data == nullptr || command.pauseAfterMicroseconds > kMaxSdPauseMicroseconds) return false;
    switch (command.kind) {
        case SdCommandKind::GenCmdRead:
            return (command.arg & 1u) == 1u;
        case SdCommandKind::GenCmdWrite:
            return (command.arg & 1u) == 0u;
        case SdCommandKind::SendExtCsd:
            return command.arg == 0;
    }
    return false;
}

}  // namespace carvisk::platform
