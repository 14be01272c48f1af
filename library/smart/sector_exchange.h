// The sector exchange: the card in special mode 2 answers at reserved sector addresses, read one
// sector per command through the command object.
#pragma once

#include <atomic>
#include <cstdint>

#include "library/smart/smart_answers.h"

namespace carvisk {

class CSpecialMode2Cmd;

class SmartSectorExchange {
public:
    // `stop` (may be null) ends the exchange before its next sector read with 0x9000.
    SmartSectorExchange(CSpecialMode2Cmd& command, const std::atomic<bool>* stop) : command_(command), stop_(stop) {}

    // flags: bit 0 erase counts, bit 1 read counts, bit 2 run-time bad; 0 reads the general header.
    void Run(std::uint8_t flags, SmartAnswers& out);

    // One sector, polled while its answer header says busy (bounded: 0x3005).
    void ReadSectorWithBusyWait(std::uint32_t address, std::uint8_t* buffer, bool wait);

private:
    void ReadHeader(std::uint8_t kind, SmartAnswers& out);
    void ThrowIfStopped() const;

    CSpecialMode2Cmd& command_;
    const std::atomic<bool>* stop_;
    std::uint8_t writeProtectCapture_ = 0;
};

}  // namespace carvisk
