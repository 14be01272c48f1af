// One GEN_CMD block of an SD card: which family's table applies, and the reading it gives.
#pragma once

#include <string>

#include "library/health/families.h"
#include "library/health/health_reading.h"
#include "library/health/raw_record.h"

namespace carvisk::health {

struct BlockDecoding {
    const Family* family = nullptr;  // the family chosen, also when its checks then failed
    std::string problem;             // empty when `reading` is the block's plausible reading
    HealthReading reading;
};

// `record` gives the CID (the manufacturer ID), the CSD (the card's size) and the two-step write.
BlockDecoding DecodeGenCmdBlock(const RawRecord& record, const GenCmdBlock& block);

// The family the manufacturer ID and the block choose, or nullptr with the reason in `why`.
const Family* ChooseFamily(const RawRecord& record, const GenCmdBlock& block, std::string& why);

}  // namespace carvisk::health
