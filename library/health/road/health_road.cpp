/*
 * Reads a card's health data into a raw record, without decoding it. The card is described, opened
 * and described again, and only when both descriptions agree are the planned batches sent.
 * Failures before the first batch end the read with a status and a problem text. After that only a
 * refusal by the system does; a batch that fails otherwise is counted and the next one is tried,
 * so an Ok status can come with a record that holds no health block.
 */
#include "library/health/road/health_road.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "library/health/card_identity.h"
#include "library/health/command_plan.h"
#include "library/health/families.h"
#include "library/health/hex_text.h"

namespace carvisk::health {
namespace {

bool Register(const std::string& hex, RegisterBytes& out) { return DecodeHex(hex, out); }

}  // namespace

std::string NamedFamily(const platform::SdCardFacts& facts) {
    if (facts.isMmc) return "eMMC";
    RegisterBytes cid{};
    if (!Register(facts.cidHex, cid)) return {};
    // The first family in the catalogue's order that lists the manufacturer ID wins.
    for (const Family& family : Families()) {
        if (std::ranges::find(family.manufacturerIds, ManufacturerId(cid)) != family.manufacturerIds.end()) {
            return std::string(family.name);
        }
    }
    return {};
}

HealthRoadResult ReadHealthRecord(platform::SdCardService& cards, const std::wstring& device,
                                  std::uint32_t twoStepPauseMicroseconds) {
    using platform::Status;
    HealthRoadResult result;
    platform::SdCardFacts& facts = result.facts;
    result.status = cards.Describe(device, facts);
    if (result.status != Status::Ok) {
        result.problem = result.status == Status::NotFound || result.status == Status::NotSupported
                             ? "not a card in a built-in SD/MMC slot"
                             : "the card's registers cannot be read";
        // Folded into NotFound only after the text was chosen, so callers have one status for "not
        // a slot card".
        if (result.status == Status::NotSupported) result.status = Status::NotFound;
        return result;
    }
    RegisterBytes cid{};
    if (!Register(facts.cidHex, cid)) {
        result.status = Status::NotFound;
        result.problem = "the kernel shows no well-formed CID for this card";
        return result;
    }
    result.record.cid = cid;
    // Unlike the CID, a CSD that does not parse is no failure: the record simply goes without it.
    if (RegisterBytes csd{}; Register(facts.csdHex, csd)) result.record.csd = csd;

    std::unique_ptr<platform::SdCardChannel> channel;
    result.status = cards.Open(device, channel);
    if (result.status != Status::Ok) {
        result.problem =
            "the card's device cannot be opened (" + std::string(platform::StatusName(result.status)) + ")";
        return result;
    }
    // The commands were planned from the card looked at before the open: a card swapped in at the
    // device's name since gets none of them (its family's write step could mean anything to it). Once
    // the device is open, a swap ends it, and the kernel fails every later command.
    if (platform::SdCardFacts again;
        cards.Describe(device, again) != Status::Ok || again.cidHex != facts.cidHex || again.isMmc != facts.isMmc) {
        result.status = Status::NotReady;
        result.problem = "the card in the slot changed while it was opened: nothing was sent to it";
        return result;
    }
    for (const PlannedBatch& planned : PlanHealthRead(cid, facts.isMmc, twoStepPauseMicroseconds)) {
        // Sized once and never grown, because the batch holds raw pointers into these blocks until
        // Send has returned.
        std::vector<DataBlock> blocks(planned.size());  // a write step's block stays all zero
        std::vector<platform::SdCommand> batch;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            batch.push_back({planned[i].kind, planned[i].arg, blocks[i].data(), planned[i].pauseAfterMicroseconds});
        }
        Status sent = channel->Send(batch);
        result.commandsSent += batch.size();
        // The plan marks a two-step read by putting its write first. front() needs a batch with at
        // least one command.
        const bool twoStep = planned.front().kind == platform::SdCommandKind::GenCmdWrite;
        // One retry at most, and only if the first pause was shorter than the retry pause: the
        // default 1000 microseconds is raised to 100000, while a caller who passed 100000 or more
        // gets none. The whole batch is sent again, write included, so a batch of two adds four to
        // commandsSent.
        if (twoStep && sent == Status::IoError &&
            batch.front().pauseAfterMicroseconds < kTwoStepRetryPauseMicroseconds) {
            batch.front().pauseAfterMicroseconds = kTwoStepRetryPauseMicroseconds;
            sent = channel->Send(batch);
            result.commandsSent += batch.size();
        }
        // Ends the whole read, as the refusal concerns the caller's rights and not this one
        // argument.
        if (sent == Status::AccessDenied) {
            result.status = sent;
            result.problem =
                "the system refused the SD commands: reading a card's health record in a built-in slot needs "
                "CAP_SYS_RAWIO (run carvisk as root, or give it that capability)";
            return result;
        }
        if (sent != Status::Ok) {
            ++result.batchesUnanswered;  // no answer in time: this card keeps nothing behind that argument
            continue;
        }
        for (std::size_t i = 0; i < planned.size(); ++i) {
            switch (planned[i].kind) {
                case platform::SdCommandKind::SendExtCsd:
                    result.record.extCsd = blocks[i];
                    break;
                case platform::SdCommandKind::GenCmdWrite:
                    result.record.write = GenCmdBlock{planned[i].arg, blocks[i]};
                    break;
                case platform::SdCommandKind::GenCmdRead:
                    // Holds the record to the limit ParseRecordFile enforces, so a saved record
                    // can be read back. Blocks past the eighth are dropped.
                    if (result.record.genCmd.size() < kMaxGenCmdBlocks) {
                        result.record.genCmd.push_back(GenCmdBlock{planned[i].arg, blocks[i]});
                    }
                    break;
            }
        }
    }
    return result;
}

}  // namespace carvisk::health
