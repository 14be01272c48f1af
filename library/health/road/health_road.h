// Reading a card's health record through its built-in slot: the card's registers as the kernel shows
// them, then the commands PlanHealthRead chooses from the CID, each batch in one call through the
// seam. Every byte read lands in the raw record; the decoding is DecodeHealthRecord's.
#pragma once

#include <cstdint>
#include <string>

#include "library/health/raw_record.h"
#include "platform/platform.h"

namespace carvisk::health {

struct HealthRoadResult {
    // Ok: the record holds what the card answered (possibly nothing). NotFound: `device` is not a
    // card in a built-in slot. AccessDenied: the system refused the commands. Anything else: the
    // device could not be opened.
    platform::Status status = platform::Status::Ok;
    std::string problem;          // when not Ok: why, in words for the user
    platform::SdCardFacts facts;  // what the kernel shows of the card (when it is one)
    RawRecord record;
    std::size_t commandsSent = 0;
    std::size_t batchesUnanswered = 0;  // batches the card did not answer in time
};

// The family a card's facts name before anything is sent: "eMMC" for an eMMC, the catalogue's family
// whose CID manufacturer IDs hold the card's, else empty (a family known by its signature alone, or
// none).
std::string NamedFamily(const platform::SdCardFacts& facts);

// A two-step card's pause between its write and read steps; a card that does not answer after it gets
// its batch once more with the longer pause (some cards need one, none is published).
inline constexpr std::uint32_t kTwoStepPauseMicroseconds = 1'000;
inline constexpr std::uint32_t kTwoStepRetryPauseMicroseconds = 100'000;

HealthRoadResult ReadHealthRecord(platform::SdCardService& cards, const std::wstring& device,
                                  std::uint32_t twoStepPauseMicroseconds = kTwoStepPauseMicroseconds);

}  // namespace carvisk::health
