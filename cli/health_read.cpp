#include "cli/health_read.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "cli/card_outcome.h"
#include "cli/textfile.h"
#include "common/error_codes.h"
#include "library/health/card_identity.h"
#include "library/health/emmc_life.h"
#include "library/health/health_decoder.h"
#include "library/health/record_file.h"
#include "library/health/road/health_road.h"
#include "platform/utf8.h"

namespace carvisk::cli {
namespace {

std::wstring Wide(const std::string& text) { return platform::SystemTextToUtf16(text); }

}  // namespace

bool IsBuiltInSlotCard(platform::Backend& backend, const std::string& device) {
    platform::SdCardFacts facts;
    return backend.SdCards().Describe(Wide(device), facts) == platform::Status::Ok;
}

bool TakesHealthRoadFirst(platform::Backend& backend, const std::vector<ScannedDrive>& scanned,
                          const std::string& device) {
    platform::SdCardFacts facts;
    if (backend.SdCards().Describe(Wide(device), facts) != platform::Status::Ok) return false;
    // Carvisk's own family is never an eMMC; its SD cards carry CID IDs that other families share.
    if (facts.isMmc) return true;
    return std::none_of(scanned.begin(), scanned.end(),
                        [&](const ScannedDrive& d) { return d.name == device || d.disk == device; });
}

std::vector<std::string> CardsInUsbReaders(platform::Backend& backend, const std::vector<ScannedDrive>& scanned) {
    std::vector<std::string> cards;
    for (const ScannedDrive& d : scanned) {
        if (d.readerType != ReaderType::Ordinary || !d.sdMedia || !d.mediumPresent) continue;
        if (IsBuiltInSlotCard(backend, d.disk.empty() ? d.name : d.disk)) continue;
        cards.push_back(d.name);
    }
    return cards;
}

void SaveRawRecord(HealthOutcome& outcome, const health::RawRecord& record, const HealthReadRequest& request) {
    health::RawRecord saved = record;
    if (request.maskSerial) health::MaskSerialNumber(saved);
    std::string error;
    if (!WriteFileAtomically(request.saveRawFile, health::WriteRecordFile(saved), error)) outcome.saveError = error;
}

HealthOutcome ReadHealthOutcome(platform::Backend& backend, const HealthReadRequest& request) {
    HealthOutcome outcome;
    outcome.device = request.device;
    const auto started = std::chrono::steady_clock::now();
    const health::HealthRoadResult road =
        health::ReadHealthRecord(backend.SdCards(), Wide(request.device), request.twoStepPauseMicroseconds);
    const auto finish = [&] {
        outcome.durationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        outcome.finishedUnixSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        if (Understood(outcome)) outcome.verdict = JudgeHealthRecord(*outcome.result.reading, request.thresholds);
        return outcome;
    };
    if (road.status == platform::Status::AccessDenied && road.facts.isMmc) {
        // The kernel shows an eMMC's own estimates without any command: shown when the commands are not
        // allowed, with nothing to save (the record's bytes are what the EXT_CSD would have given).
        const health::EmmcLife life =
            health::DecodeEmmcSysfsLife(road.facts.lifeTime, road.facts.preEolInfo, road.record.cid);
        if (life.status == health::EmmcLifeStatus::Understood) {
            outcome.reached = true;
            outcome.problem =
                road.problem + "; the kernel's own life estimates (sysfs life_time, pre_eol_info) are shown";
            if (!request.saveRawFile.empty()) outcome.saveError = "nothing was read from the card to save";
            outcome.result.status = health::HealthStatus::Understood;
            outcome.result.reading = life.reading;
            outcome.result.record = road.record;
            return finish();
        }
    }
    if (road.status != platform::Status::Ok) {
        outcome.problem = road.problem;
        return finish();
    }
    outcome.reached = true;
    if (!request.saveRawFile.empty()) SaveRawRecord(outcome, road.record, request);
    outcome.result = health::DecodeHealthRecord(road.record);
    return finish();
}

namespace {

// Failures that protect the card or the system: no other road is tried after them.
bool RefusedForSafety(std::int32_t code) {
    using namespace error_code;
    for (const std::int32_t refusal : {kDiskInUse, kSystemDriveRefused, kNoMedium, kVolumeInUse, kJournalPending,
                                       kCardChanged, kWriteProtected, kUserTerminated}) {
        if (code == refusal) return true;
    }
    return false;
}

// Refusals that protect what Carvisk's own road would write (its command sectors) on a disk in use or
// the system's own: the SD command road writes nothing to the medium.
bool RefusedForItsWrites(std::int32_t code) {
    using namespace error_code;
    return code == kDiskInUse || code == kSystemDriveRefused || code == kVolumeInUse;
}

// The record of a card Carvisk's own road refused, kept only when understood: the refusal says more
// about a card of Carvisk's own family (what to unmount) than "no record" would.
std::optional<HealthOutcome> ReadIfUnderstood(platform::Backend& backend, HealthReadRequest request,
                                              const CardOutcome& failed) {
    const std::string saveRawFile = std::move(request.saveRawFile);
    request.saveRawFile.clear();
    HealthOutcome outcome = ReadHealthOutcome(backend, request);
    if (!Understood(outcome)) return std::nullopt;
    request.saveRawFile = saveRawFile;
    if (!saveRawFile.empty()) SaveRawRecord(outcome, outcome.result.record, request);
    outcome.problem = "Carvisk's own road refused the card (" + failed.errorMessage +
                      "); its health record was read by SD commands, which touch no user data";
    return outcome;
}

}  // namespace

std::vector<HealthOutcome> ReadFailedSlotCards(platform::Backend& backend, const HealthReadRequest& base,
                                               std::vector<CardOutcome>& outcomes) {
    std::vector<HealthOutcome> health;
    for (auto it = outcomes.begin(); it != outcomes.end();) {
        std::optional<HealthOutcome> instead;
        if (!it->success && IsBuiltInSlotCard(backend, it->drive)) {
            HealthReadRequest request = base;
            request.device = it->drive;
            if (!RefusedForSafety(it->errorCode)) {
                instead = ReadHealthOutcome(backend, request);
                // A card of Carvisk's own family that failed for another reason answers these commands
                // with nothing: its own road's error is the one that helps.
                if (instead->reached && !Understood(*instead) && instead->problem.empty() &&
                    it->errorCode != error_code::kIncorrectContents) {
                    instead->problem = "Carvisk's own road failed first: " + it->errorMessage;
                }
            } else if (RefusedForItsWrites(it->errorCode)) {
                instead = ReadIfUnderstood(backend, request, *it);
            }
        }
        if (instead) {
            health.push_back(std::move(*instead));
            it = outcomes.erase(it);
        } else {
            ++it;
        }
    }
    return health;
}

}  // namespace carvisk::cli
