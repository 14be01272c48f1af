/*
 * Turns a card's decoded health values into a verdict, and the verdict into exit bits. The verdict
 * is filled in only when Understood holds, and ExitBits tests the same condition before reading
 * it. IsMmc tells SerialOf which CID layout applies.
 */
#include "cli/health_outcome.h"

#include <cstdio>

#include "cli/card_outcome.h"
#include "library/health/card_identity.h"

namespace carvisk::cli {
namespace {

std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void Raise(HealthVerdict& v, HealthLevel level, std::string reason) {
    // The level only rises, so a later warning cannot hide an earlier failing value; every reason
    // is kept.
    if (level > v.level) v.level = level;
    v.reasons.push_back(std::move(reason));
}

}  // namespace

HealthVerdict JudgeHealthRecord(const health::HealthReading& r, const HealthThresholds& t) {
    HealthVerdict v;
    if (r.lifeRemainingPercent) {
        const double left = *r.lifeRemainingPercent;
        const bool failing = left <= t.lifeFailingPercent;
        // Both limits are inclusive. With failing at 5 and warning at 10, 10 warns and 5 fails.
        // Testing `failing` first also catches a value when the failing limit is set above the
        // warning one.
        if (failing || left <= t.lifeWarningPercent) {
            v.lifeLow = true;
            Raise(v, failing ? HealthLevel::Failing : HealthLevel::Warning,
                  "life remaining " + Percent(left) + " %, at or below " +
                      Percent(failing ? t.lifeFailingPercent : t.lifeWarningPercent) + " %");
        }
    }
    if (r.spareBlocks) {
        const std::uint64_t spare = *r.spareBlocks;
        const bool failing = spare <= t.spareFailingBlocks;
        if (failing || spare <= t.spareWarningBlocks) {
            v.blocksBad = true;
            Raise(v, failing ? HealthLevel::Failing : HealthLevel::Warning,
                  std::to_string(spare) + " spare blocks left, at or below " +
                      std::to_string(failing ? t.spareFailingBlocks : t.spareWarningBlocks));
        }
    }
    return v;
}

bool Understood(const HealthOutcome& outcome) {
    return outcome.reached && outcome.result.status == health::HealthStatus::Understood && outcome.result.reading;
}

int ExitBits(const HealthOutcome& outcome) {
    // A failed save is combined with whatever follows, so it shows beside every other result.
    int bits = outcome.saveError.empty() ? 0 : kExitOutputFile;
    if (!outcome.reached) return bits | kExitDeviceOpen;
    // Never a success: nothing in the record decodes plausibly.
    if (!Understood(outcome)) return bits | kExitReadFailed;
    const HealthVerdict& v = outcome.verdict;
    if (v.lifeLow) bits |= kExitLifeLow;
    if (v.blocksBad) bits |= kExitBlocksBad;
    // Added to the bits above, not instead of them: life at its failing limit gives 8 + 128 = 136.
    if (v.level == HealthLevel::Failing) bits |= kExitFailing;
    return bits;
}

bool IsMmc(const HealthOutcome& outcome) {
    // Either sign is enough, so an eMMC record without an EXT_CSD is still recognised by its
    // decoded family.
    return outcome.result.record.extCsd.has_value() ||
           (outcome.result.reading && outcome.result.reading->family == "eMMC");
}

std::optional<std::uint32_t> SerialOf(const HealthOutcome& outcome) {
    const health::RawRecord& record = outcome.result.record;
    if (!record.cid) return std::nullopt;
    return health::SerialNumber(*record.cid, IsMmc(outcome));
}

}  // namespace carvisk::cli
