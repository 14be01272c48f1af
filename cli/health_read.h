// `carvisk read` of a card whose health record is not Carvisk's own family's: which cards take the
// built-in slot's SD command road, and the record read through it, decoded, judged and saved with
// --save-raw so that it can be replayed without the card. read_command prints it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/drive_scan.h"
#include "cli/health_outcome.h"
#include "common/health_verdict.h"
#include "platform/platform.h"

namespace carvisk::cli {

struct HealthReadRequest {
    std::string device;
    HealthThresholds thresholds;
    std::string saveRawFile;                         // empty: not saved
    bool maskSerial = false;                         // the saved record's CID without the serial number
    std::uint32_t twoStepPauseMicroseconds = 1'000;  // as health::kTwoStepPauseMicroseconds
};

// Whether `device` goes to the SD command road before the SMART one: a card in a built-in slot that
// is an eMMC, or one the scan does not list as a disk. An SD card the scan lists is read as Carvisk's
// own family first, whatever its CID's ID (the own family's cards carry IDs other families share).
bool TakesHealthRoadFirst(platform::Backend& backend, const std::vector<ScannedDrive>& scanned,
                          const std::string& device);
// Whether `device` is a card in a built-in slot at all (the road to try after Carvisk's own failed).
bool IsBuiltInSlotCard(platform::Backend& backend, const std::string& device);

// What the user of a card in an ordinary USB reader needs to know: such a reader passes no SD command
// through, so another family's record (and the card's CID, which names the family) stays out of reach.
inline constexpr const char* kUsbReaderNote =
    "an ordinary USB card reader passes no SD command through: the health record of another card family "
    "(SanDisk, Transcend, Kingston, ...) can be read only on Linux, with the card in a built-in SD slot "
    "(carvisk read /dev/mmcblkN)";
// The SD cards of `scanned` that sit in an ordinary USB reader, not in a built-in slot.
std::vector<std::string> CardsInUsbReaders(platform::Backend& backend, const std::vector<ScannedDrive>& scanned);

// Reads the card and saves its raw record when asked; prints nothing.
HealthOutcome ReadHealthOutcome(platform::Backend& backend, const HealthReadRequest& request);
// Writes `record` to request.saveRawFile (masked when asked); a failure lands in outcome.saveError.
void SaveRawRecord(HealthOutcome& outcome, const health::RawRecord& record, const HealthReadRequest& request);
// After Carvisk's own road: a card in a built-in slot it could not read goes to the SD command road
// (`base` with the card's device), and its record replaces the failure in `outcomes` (the own road's
// error said beside a record that is not understood). After a refusal that protects only what the
// own road writes (the disk in use, the system's disk), only an understood record replaces it; after a
// refusal that protects the card or the system (a pending journal, no medium, a stop...), nothing is
// sent.
std::vector<HealthOutcome> ReadFailedSlotCards(platform::Backend& backend, const HealthReadRequest& base,
                                               std::vector<CardOutcome>& outcomes);
}  // namespace carvisk::cli
