// A card in a built-in slot that keeps a health record behind SD command 56 (GEN_CMD) or, as an eMMC,
// in its EXT_CSD: it answers from the bytes of a raw record file (docs/HEALTH_RECORDS.md), block by
// argument, as a card of that family answers. The faults of real cards are switches: every block
// all 0xFF, a block with a foreign signature, no answer at all, busy until the host's time-out, a
// two-step card that answers its read only after a long enough pause behind its write step, and a
// system that refuses the commands before they reach the card.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace carvisk::sim {

inline constexpr std::size_t kSdBlockSize = 512;
using SdBlock = std::array<std::uint8_t, kSdBlockSize>;

struct SdCardFaults {
    bool allOnes = false;         // every answered block is 0xFF throughout
    bool wrongSignature = false;  // the answered block's first two bytes are "XX"
    bool noAnswer = false;        // no command is answered
    bool busy = false;            // every command runs into the host's time-out
    bool refused = false;         // the system refuses the commands (Linux without CAP_SYS_RAWIO)
    // A two-step card's read answers only when its write step was followed by at least this pause.
    std::uint32_t twoStepPauseMicroseconds = 0;
};

struct SdCardSettings {
    std::wstring device;  // "/dev/mmcblk0"
    std::string cidHex, csdHex;
    bool isMmc = false;
    std::optional<SdBlock> extCsd;
    std::vector<std::pair<std::uint32_t, SdBlock>> blocks;  // GEN_CMD read argument -> block
    std::optional<std::uint32_t> writeArg;                  // a two-step card's write step
    std::string lifeTime, preEolInfo;                       // eMMC sysfs texts; empty when not shown
    SdCardFaults faults;
};

enum class SdCommandOutcome { Answered, NoAnswer, TimedOut, Refused };

class SimSdCard {
public:
    explicit SimSdCard(SdCardSettings settings) : settings_(std::move(settings)) {}
    const SdCardSettings& Settings() const { return settings_; }

    // One call's batch. `kind`: 0 GEN_CMD read, 1 GEN_CMD write, 2 SEND_EXT_CSD. A two-step card's
    // read answers only behind its write step in the same batch.
    struct Command {
        int kind = 0;
        std::uint32_t arg = 0;
        std::uint8_t* data = nullptr;
        std::uint32_t pauseAfterMicroseconds = 0;
    };
    SdCommandOutcome Answer(std::vector<Command>& batch);

    // Every command received, one line each ("read 0x110005F9", "write 0x00000010 pause 0",
    // "ext_csd"), for tests that check what a reading sent.
    std::vector<std::string> CommandLog() const;

private:
    SdCardSettings settings_;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};

}  // namespace carvisk::sim
