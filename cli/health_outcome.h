// What reading one card of another family through its built-in slot gave, as every output form
// (text, JSON, metrics, history) needs it: the decoded record or why there is none, the verdict on
// what the family reports, and the failures of the road and of --save-raw beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/health_verdict.h"
#include "library/health/health_decoder.h"

namespace carvisk::cli {

struct HealthOutcome {
    std::string device;
    bool reached = false;   // the road read the card; false: `problem` says why not
    std::string problem;    // the road's failure, or the refusal said beside the kernel's estimates
    std::string saveError;  // --save-raw could not be written (or had nothing to save)
    health::HealthResult result;
    HealthVerdict verdict;  // meaningful when the result is understood
    double durationSeconds = 0.0;
    std::int64_t finishedUnixSeconds = 0;
};

// The verdict's life and spare checks on what the family reports; a value it does not report is not
// judged. The exit bits are the common ones: 8 life, 16 spare blocks, 128 failing.
HealthVerdict JudgeHealthRecord(const health::HealthReading& reading, const HealthThresholds& thresholds);

bool Understood(const HealthOutcome& outcome);
// 2 when the road could not use the device, 4 when nothing decodes (or the card keeps no record), the
// verdict's bits otherwise, and 64 when --save-raw failed.
int ExitBits(const HealthOutcome& outcome);
// Whether the record is an eMMC's (its CID keeps the product name and serial number elsewhere).
bool IsMmc(const HealthOutcome& outcome);
// The CID's serial number (masked or not) when the record holds a CID.
std::optional<std::uint32_t> SerialOf(const HealthOutcome& outcome);

}  // namespace carvisk::cli
