// The vendor card reader of the simulated world: vendor command blocks through its driver (31-byte
// command block wrapper) or as CDBs through SCSI pass-through, against the card inside.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/card_emulator.h"
#include "sim/command_log.h"
#include "sim/device_faults.h"
#include "sim/scsi_call.h"

namespace carvisk::sim {

struct ReaderSettings {
    std::wstring devicePath;
    std::uint16_t driverVersion = 0x0102;
    std::array<std::uint8_t, 4> controllerType{0x47, 0x30, 0x01, 0x00};
    std::uint16_t systemClock = 200;
    std::uint16_t vendorQuery = 0x0001;
};

// Offsets of the 1024-byte register block (FA 05).
namespace register_block {
inline constexpr int kOcr = 0, kCid = 4, kCsd = 20, kScr = 36, kRca = 44, kSize = 1024;
}

class SimReader {
public:
    // card may be null: a reader without a card, every card command then times out.
    SimReader(ReaderSettings settings, std::shared_ptr<CardEmulator> card, DeviceFaults faults, std::string logFile);

    const ReaderSettings& Settings() const { return settings_; }
    CardEmulator* Card() const { return card_.get(); }
    CommandLog& Log() { return log_; }

    // What one command block did on the driver road, as the reader's status wrapper tells it.
    struct BlockOutcome {
        bool completed = false;         // false: the driver request itself failed, or the wrapper was malformed
        std::uint32_t transferred = 0;  // bytes of the data phase that moved
        std::uint8_t status = 1;        // 0 passed, 1 failed
    };
    // Driver road: a failed command completes with status 1 and no data; a short transfer completes
    // with status 0 and half the data.
    BlockOutcome SendCommandBlock(const std::uint8_t (&cbw)[31], std::uint8_t* data, std::uint32_t length, bool dataIn);
    // Native road: a failed command is delivered with CHECK CONDITION.
    void SendScsi(ScsiCall& call);

private:
    enum class Outcome { Ok, CommandFailed, DriverFailed, Short };
    Outcome Execute(const std::uint8_t* cdb, DataDirection direction, std::uint8_t* data, std::uint32_t length);
    // Runs a vendor command; false = the card-side command failed (record set).
    bool Run(const std::uint8_t* cdb, DataDirection direction, std::uint8_t* data, std::uint32_t length);
    bool SdCommand(std::uint8_t command, bool app, std::uint32_t argument);
    bool SdData(std::uint8_t command, bool app, std::uint32_t argument, DataDirection direction, std::uint8_t* data,
                std::uint32_t length);
    bool SectorIo(bool write, std::uint64_t lba, std::uint32_t count, std::uint8_t* data);
    std::uint64_t SdAddressToLba(std::uint32_t argument) const;
    void Fail(std::uint8_t code, std::uint8_t sdCommand);

    ReaderSettings settings_;
    std::shared_ptr<CardEmulator> card_;
    DeviceFaults faults_;
    CommandLog log_;
    std::mutex mutex_;
    std::uint32_t commands_ = 0;
    std::uint32_t identifyFailuresLeft_ = 0;
    std::array<std::uint8_t, 18> detail_{};  // the record F9 02 returns
    std::vector<std::uint8_t> response_;     // last SD response, most significant byte first
    std::vector<std::uint8_t> vendorData_;   // F8 32 stores, F8 31 returns
    std::uint8_t lastSdCommand_ = 0;
};

}  // namespace carvisk::sim
