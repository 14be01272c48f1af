// Which commands a health reading sends to a card in a built-in slot, chosen from its CID before
// anything is sent: the eMMC's EXT_CSD; the one read of the family the manufacturer ID names; the
// two-step write and read, in one batch, only for a card whose CID names a two-step family; for an ID
// no family names, one read of each signed family without known IDs (a GEN_CMD read touches no
// user data). Nothing else is ever planned.
#pragma once

#include <cstdint>
#include <vector>

#include "library/health/raw_record.h"
#include "platform/sd_command.h"

namespace carvisk::health {

struct PlannedCommand {
    platform::SdCommandKind kind;
    std::uint32_t arg;
    std::uint32_t pauseAfterMicroseconds;
};

// Commands that go to the card in one call, so that nothing comes between them.
using PlannedBatch = std::vector<PlannedCommand>;

// `twoStepPause` is the pause after a two-step write (some cards need one); it is bounded by
// platform::kMaxSdPauseMicroseconds.
std::vector<PlannedBatch> PlanHealthRead(const RegisterBytes& cid, bool isMmc, std::uint32_t twoStepPause);

}  // namespace carvisk::health
