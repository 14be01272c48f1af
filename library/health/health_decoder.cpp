/*
 * Builds the one result a caller gets from a raw record, whichever kind of card it came from. An
 * EXT_CSD decides the path: with one present the eMMC decoder alone runs and GEN_CMD blocks are
 * ignored. Otherwise each block is decoded by itself and the outcomes are merged.
 */
#include "library/health/health_decoder.h"

#include "library/health/emmc_life.h"
#include "library/health/gen_cmd_decoder.h"

namespace carvisk::health {
namespace {

HealthResult FromEmmc(const RawRecord& record) {
    HealthResult result;
    result.record = record;
    EmmcLife life = DecodeEmmcLife(*record.extCsd, record.cid);
    // Moved over before the switch, so each status carries the decoder's own explanation.
    result.reason = std::move(life.problem);
    switch (life.status) {
        case EmmcLifeStatus::Understood:
            result.status = HealthStatus::Understood;
            result.reading = std::move(life.reading);
            break;
        case EmmcLifeStatus::NotUnderstood:
            result.status = HealthStatus::NotUnderstood;
            break;
        case EmmcLifeStatus::NotKept:
            result.status = HealthStatus::NoRecord;
            break;
    }
    return result;
}

}  // namespace

HealthResult DecodeHealthRecord(const RawRecord& record) {
    if (record.extCsd) return FromEmmc(record);
    HealthResult result;
    result.record = record;
    if (record.genCmd.empty()) {
        result.reason = "the record holds no GEN_CMD block";
        return result;
    }
    // From here at least one block exists, so the default NoRecord no longer fits; one understood
    // block is enough to lift the status.
    result.status = HealthStatus::NotUnderstood;
    for (const GenCmdBlock& block : record.genCmd) {
        BlockDecoding decoded = DecodeGenCmdBlock(record, block);
        BlockOutcome& outcome = result.blocks.emplace_back();
        outcome.arg = block.arg;
        if (decoded.family) outcome.family = decoded.family->name;
        outcome.problem = decoded.problem;
        // The first block without a problem supplies the reading. Later blocks are still decoded
        // and listed in `blocks`, but cannot replace it.
        if (decoded.problem.empty() && !result.reading) {
            result.status = HealthStatus::Understood;
            result.reading = std::move(decoded.reading);
        }
    }
    if (!result.reading) {
        for (const BlockOutcome& outcome : result.blocks) {
            if (!result.reason.empty()) result.reason += "; ";
            result.reason += outcome.problem;
        }
    }
    return result;
}

}  // namespace carvisk::health
