/*
 * Maps a CID to batches of commands without sending any. A family that lists the manufacturer ID
 * settles the plan alone; the generic reads are built only when none does.
 */
#include "library/health/command_plan.h"

#include <algorithm>

#include "library/health/card_identity.h"
#include "library/health/families.h"

namespace carvisk::health {

std::vector<PlannedBatch> PlanHealthRead(const RegisterBytes& cid, bool isMmc, std::uint32_t twoStepPause) {
    using platform::SdCommandKind;
    if (isMmc) return {{{SdCommandKind::SendExtCsd, 0, 0}}};
    const std::uint8_t id = ManufacturerId(cid);
    for (const Family& family : Families()) {
        // The first match in table order wins, so the order of Families() matters if two list one
        // ID.
        if (std::ranges::find(family.manufacturerIds, id) == family.manufacturerIds.end()) continue;
        if (family.twoStep) {
            const std::uint32_t pause = std::min(twoStepPause, platform::kMaxSdPauseMicroseconds);
            // The read depends on the write before it, so both share a batch.
            return {{{SdCommandKind::GenCmdWrite, kTwoStepWriteArg, pause},
                     {SdCommandKind::GenCmdRead, kTwoStepReadArg, 0}}};
        }
        return {{{SdCommandKind::GenCmdRead, family.readArg, 0}}};
    }
    std::vector<PlannedBatch> plan;
    for (const Family& family : Families()) {
        if (family.twoStep || !family.manufacturerIds.empty()) continue;
        // Families with the same argument share one read; looking at b[0] is enough, as these
        // batches hold one command.
        const bool planned =
            std::ranges::any_of(plan, [&](const PlannedBatch& b) { return b[0].arg == family.readArg; });
        if (!planned) plan.push_back({{SdCommandKind::GenCmdRead, family.readArg, 0}});
    }
    return plan;
}

}  // namespace carvisk::health
