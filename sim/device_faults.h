// Faults of a simulated device, counted over its commands (1 = the first command it receives).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace carvisk::sim {

struct CommandFailure {
    std::uint8_t detailCode = 3;              // reader: code of the detail error record (0 to 12)
    std::optional<std::uint8_t> sdCommand;    // reader: SD command named there (default: the command's own)
};

struct DeviceFaults {
    std::map<std::uint32_t, CommandFailure> failCommands;  // the k-th command fails
    std::set<std::uint32_t> scsiStatusCommands;            // delivered, but with a non-zero SCSI status
    std::uint8_t scsiStatus = 0x02;                        // CHECK CONDITION
    std::set<std::uint32_t> shortTransferCommands;         // only half of the data moves
    std::set<std::uint32_t> driverFailCommands;            // reader: the driver request itself fails
    std::uint32_t identifyFailures = 0;                    // reader: the first n identify commands fail
    std::uint32_t latencyMs = 0;                           // added to every command
};

}  // namespace carvisk::sim
