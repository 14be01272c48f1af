/*
 * Plays a card that answers a batch of commands in order from its configured blocks, ending the
 * batch at the first command that gets no answer. Each command is logged, then checked against the
 * fault switches, then looked up. The log outlives the batch and shares mutex_ with CommandLog,
 * which returns a copy.
 */
#include "sim/sd_card.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace carvisk::sim {
namespace {

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

}  // namespace

// On an early return, earlier reads have already filled their data buffers, while later commands
// are neither logged nor touched. An empty batch counts as answered unless the system refuses
// commands.
SdCommandOutcome SimSdCard::Answer(std::vector<Command>& batch) {
    std::lock_guard lock(mutex_);
    const SdCardFaults& faults = settings_.faults;
    if (faults.refused) return SdCommandOutcome::Refused;  // nothing reaches the card
    // Being local, this never carries over to the next batch.
    bool armed = false;                                    // a two-step card's write step came first, with its pause
    for (Command& command : batch) {
        // Logging comes before the fault checks, so a command that times out still shows in the
        // log.
        switch (command.kind) {
            case 0:
                log_.push_back("read " + Hex(command.arg));
                break;
            case 1:
                log_.push_back("write " + Hex(command.arg) + " pause " +
                               std::to_string(command.pauseAfterMicroseconds));
                break;
            default:
                log_.push_back("ext_csd");
                break;
        }
        if (faults.busy) return SdCommandOutcome::TimedOut;
        if (faults.noAnswer) return SdCommandOutcome::NoAnswer;
        const SdBlock* answer = nullptr;
        if (command.kind == 2) {
            if (!settings_.isMmc || !settings_.extCsd) return SdCommandOutcome::NoAnswer;
            answer = &*settings_.extCsd;
        } else if (command.kind == 1) {
            if (!settings_.writeArg || command.arg != *settings_.writeArg) return SdCommandOutcome::NoAnswer;
            // A pause that is too short does not fail the write step itself; the read behind it
            // goes unanswered. Each write step sets this anew: with 500 required, a pause of 500
            // arms the card and a later one of 499 disarms it.
            armed = command.pauseAfterMicroseconds >= faults.twoStepPauseMicroseconds;
            continue;
        } else {
            const auto found = std::find_if(settings_.blocks.begin(), settings_.blocks.end(),
                                            [&](const auto& entry) { return entry.first == command.arg; });
            if (found == settings_.blocks.end()) return SdCommandOutcome::NoAnswer;
            if (settings_.writeArg && !armed) return SdCommandOutcome::NoAnswer;
            answer = &found->second;
        }
        // The buffer must hold kSdBlockSize bytes. The two faults below alter the copy, not the
        // stored block, and leave EXT_CSD answers alone.
        std::memcpy(command.data, answer->data(), kSdBlockSize);
        if (command.kind == 0 && faults.allOnes) std::memset(command.data, 0xFF, kSdBlockSize);
        if (command.kind == 0 && faults.wrongSignature) command.data[0] = command.data[1] = 'X';
    }
    return SdCommandOutcome::Answered;
}

std::vector<std::string> SimSdCard::CommandLog() const {
    std::lock_guard lock(mutex_);
    return log_;
}

}  // namespace carvisk::sim
