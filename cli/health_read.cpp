#include "cli/health_read.h"

#include <algorithm>

#include "cli/card_outcome.h"
#include "cli/console.h"
#include "cli/health_report.h"
#include "cli/textfile.h"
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

int RunHealthRead(platform::Backend& backend, const HealthReadRequest& request) {
    const health::HealthRoadResult road =
        health::ReadHealthRecord(backend.SdCards(), Wide(request.device), request.twoStepPauseMicroseconds);
    if (road.status == platform::Status::AccessDenied && road.facts.isMmc) {
        // The kernel shows an eMMC's own estimates without any command: shown when the commands are not
        // allowed, with nothing to save (the record's bytes are what the EXT_CSD would have given).
        const health::EmmcLife life =
            health::DecodeEmmcSysfsLife(road.facts.lifeTime, road.facts.preEolInfo, road.record.cid);
        if (life.status == health::EmmcLifeStatus::Understood) {
            WriteErrorLine(Wide("carvisk: " + request.device + ": " + road.problem +
                                "; the kernel's own life estimates (sysfs life_time, pre_eol_info) are shown"));
            int status = 0;
            if (!request.saveRawFile.empty()) {
                WriteErrorLine(L"carvisk: --save-raw: nothing was read from the card to save");
                status |= kExitOutputFile;
            }
            health::HealthResult result;
            result.status = health::HealthStatus::Understood;
            result.reading = life.reading;
            result.record = road.record;
            return status | ReportHealthRecord({"device", request.device}, result, request.json, request.thresholds);
        }
    }
    if (road.status != platform::Status::Ok) {
        WriteErrorLine(Wide("carvisk: " + request.device + ": " + road.problem));
        return kExitDeviceOpen;
    }
    int status = 0;
    if (!request.saveRawFile.empty()) {
        health::RawRecord saved = road.record;
        if (request.maskSerial) health::MaskSerialNumber(saved);
        std::string error;
        if (!WriteFileAtomically(request.saveRawFile, health::WriteRecordFile(saved), error)) {
            WriteErrorLine(Wide("carvisk: --save-raw: " + error));
            status |= kExitOutputFile;
        }
    }
    const health::HealthResult result = health::DecodeHealthRecord(road.record);
    return status | ReportHealthRecord({"device", request.device}, result, request.json, request.thresholds);
}

}  // namespace carvisk::cli
