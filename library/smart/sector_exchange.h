// The sector exchange: the card in special mode 2 answers at reserved sector addresses, read one
// sector per command through the command object.
#pragma once

#include <atomic>
#include <cstdint>

#include "library/smart/smart_answers.h"
#include "library/transport/sleeper.h"

namespace carvisk {

class CSpecialMode2Cmd;

class SmartSectorExchange {
public:
    // `stop` (may be null) ends the exchange before its next sector read with 0x9000; `sleeper`
    // paces the polls of a busy card.
    SmartSectorExchange(CSpecialMode2Cmd& command, const std::atomic<bool>* stop, Sleeper sleeper)
        : command_(command), stop_(stop), sleeper_(std::move(sleeper)) {}

    // flags: bit 0 erase counts, bit 1 read counts, bit 2 run-time bad; 0 reads the general header.
    void Run(std::uint8_t flags, SmartAnswers& out);

    // A card that keeps answering "busy" is polled this often, a pause apart (about five seconds
    // with the system's sleep), before the read fails.
    static constexpr int kMaxBusyPolls = 500;
    static constexpr std::uint32_t kBusyPollPauseMs = 10;

    // One sector, polled while its answer header says busy (bounded: 0x3005).
    void ReadSectorWithBusyWait(std::uint32_t address, std::uint8_t* buffer, bool wait);

private:
    void ReadHeader(std::uint8_t kind, SmartAnswers& out);
    void ThrowIfStopped() const;

    CSpecialMode2Cmd& command_;
    const std::atomic<bool>* stop_;
    Sleeper sleeper_;
    std::uint8_t writeProtectCapture_ = 0;
};

}  // namespace carvisk
