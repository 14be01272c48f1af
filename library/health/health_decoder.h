// Turns a raw record into the common reading of its family, or says why it cannot. The family is
// chosen from the CID's manufacturer ID together with the block's argument and signature, never by
// trying every family's table on the block. A block that is all 0xFF or all zero, carries no known
// signature, or fails a plausibility check is "not understood": never a reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/health/health_reading.h"
#include "library/health/raw_record.h"

namespace carvisk::health {

enum class HealthStatus : std::uint8_t {
    Understood,     // `reading` holds the decoded record
    NotUnderstood,  // the card answered, but with nothing a table decodes plausibly
    NoRecord,       // the record holds no health block at all (or the card keeps none)
};

struct BlockOutcome {
    std::uint32_t arg = 0;
    std::string family;   // empty when no family was chosen
    std::string problem;  // empty when the block was understood
};

struct HealthResult {
    HealthStatus status = HealthStatus::NoRecord;
    std::string reason;  // why not understood, or why there is no record
    std::optional<HealthReading> reading;
    std::vector<BlockOutcome> blocks;  // one per GEN_CMD block, in the record's order
    RawRecord record;                  // kept whole, also when nothing was understood
};

HealthResult DecodeHealthRecord(const RawRecord& record);

}  // namespace carvisk::health
