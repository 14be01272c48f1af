// The exported C functions of the health record interface (carvisk_health.h): stateless, each one a
// call into the decoders or the built-in slot road that fills the caller's record. No exception
// leaves the library.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "carvisk_health.h"
#include "library/health/health_decoder.h"
#include "library/health/record_file.h"
#include "library/health/road/health_road.h"
#include "platform/platform.h"

namespace {

using carvisk::health::HealthResult;
using carvisk::health::HealthStatus;

// Version 1's size: a caller built against it passes no less.
constexpr std::uint32_t kVersion1Size = sizeof(CarviskHealthRecord);

// Cuts text that does not fit and always terminates it: ten characters into a char[8] keep the
// first seven and a NUL. The array's size comes from its type, so no call can pass a wrong one.
template <std::size_t N>
void Copy(char (&to)[N], std::string_view text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(to, text.data(), length);
    to[length] = '\0';
}

// The caller's structSize kept, everything else cleared: a failed call leaves no stale value.
void Clear(CarviskHealthRecord& record) {
    const std::uint32_t size = record.structSize;
    record = CarviskHealthRecord{};
    record.structSize = size;
}

// Expects a record that Clear has just reset, because `present` is only ever added to. The
// family's own fields and the outcome of each block are not carried over; the C record gets the
// common values alone.
void Fill(CarviskHealthRecord& out, const HealthResult& result) {
    out.status = result.status == HealthStatus::Understood      ? CARVISK_HEALTH_UNDERSTOOD
                 : result.status == HealthStatus::NotUnderstood ? CARVISK_HEALTH_NOT_UNDERSTOOD
                                                                : CARVISK_HEALTH_NO_RECORD;
    Copy(out.reason, result.reason);
    // Without an understood reading the caller gets the status and the reason, and `present` stays
    // 0.
    if (result.status != HealthStatus::Understood || !result.reading) return;
    const carvisk::health::HealthReading& r = *result.reading;
    Copy(out.family, r.family);
    // The bit separates a reported zero from a value the card did not report: spareBlocks of 0
    // with its bit set means no spares are left, without the bit it means unknown.
    const auto put = [&out](std::uint32_t bit, auto& to, const auto& value) {
        if (!value) return;
        to = *value;
        out.present |= bit;
    };
    put(CARVISK_HEALTH_HAS_LIFE_USED, out.lifeUsedPercent, r.lifeUsedPercent);
    put(CARVISK_HEALTH_HAS_LIFE_REMAINING, out.lifeRemainingPercent, r.lifeRemainingPercent);
    put(CARVISK_HEALTH_HAS_SPARE_BLOCKS, out.spareBlocks, r.spareBlocks);
    put(CARVISK_HEALTH_HAS_INITIAL_BAD_BLOCKS, out.initialBadBlocks, r.initialBadBlocks);
    put(CARVISK_HEALTH_HAS_LATER_BAD_BLOCKS, out.laterBadBlocks, r.laterBadBlocks);
    put(CARVISK_HEALTH_HAS_ERASE_COUNT_MIN, out.eraseCountMin, r.eraseCountMin);
    put(CARVISK_HEALTH_HAS_ERASE_COUNT_AVERAGE, out.eraseCountAverage, r.eraseCountAverage);
    put(CARVISK_HEALTH_HAS_ERASE_COUNT_MAX, out.eraseCountMax, r.eraseCountMax);
    put(CARVISK_HEALTH_HAS_ERASE_COUNT_TOTAL, out.eraseCountTotal, r.eraseCountTotal);
    put(CARVISK_HEALTH_HAS_POWER_CYCLES, out.powerCycles, r.powerCycles);
    put(CARVISK_HEALTH_HAS_ABNORMAL_POWER_LOSSES, out.abnormalPowerLosses, r.abnormalPowerLosses);
    // Text goes into fixed arrays, which `put` cannot assign, so the two strings are copied and
    // flagged by hand.
    if (r.firmware) {
        Copy(out.firmware, *r.firmware);
        out.present |= CARVISK_HEALTH_HAS_FIRMWARE;
    }
    if (r.product) {
        Copy(out.product, *r.product);
        out.present |= CARVISK_HEALTH_HAS_PRODUCT;
    }
}

// Runs an exported call's body between the argument check and the exception barrier. An exception
// that left a noexcept function would end the host's process, so everything thrown becomes an
// error code here.
template <typename Call>
int Shielded(CarviskHealthRecord* record, Call call) noexcept {
    // The caller must set structSize before the call. A null or too small record is refused before
    // anything is written to it; a larger one is accepted, and the bytes past this version's
    // struct stay as they were.
    if (record == nullptr || record->structSize < kVersion1Size) return CARVISK_HEALTH_BAD_ARGUMENT;
    try {
        Clear(*record);
        return call(*record);
    } catch (...) {
        // Cleared a second time, since the body may have filled some fields before it threw.
        Clear(*record);
        Copy(record->reason, "internal error");
        return CARVISK_HEALTH_INTERNAL;
    }
}

}  // namespace

extern "C" {

CARVISK_API int CarviskHealthApiVersion(void) { return CARVISK_HEALTH_API_VERSION; }

CARVISK_API int CARVISK_CALL CarviskReadHealthRecord(const char* device, CarviskHealthRecord* record) {
    return Shielded(record, [device](CarviskHealthRecord& out) {
        // Tested inside the shield, so the record is already cleared when this code is returned.
        if (device == nullptr) return CARVISK_HEALTH_BAD_ARGUMENT;
        namespace platform = carvisk::platform;
        const carvisk::health::HealthRoadResult road = carvisk::health::ReadHealthRecord(
            platform::CurrentBackend().SdCards(), platform::SystemTextToUtf16(device));
        if (road.status != platform::Status::Ok) {
            Copy(out.reason, road.problem);
            // Any status other than these two, such as NotReady for a card swapped during the
            // open, is reported as a device failure.
            return road.status == platform::Status::NotFound       ? CARVISK_HEALTH_NOT_A_SLOT_CARD
                   : road.status == platform::Status::AccessDenied ? CARVISK_HEALTH_ACCESS_DENIED
                                                                   : CARVISK_HEALTH_DEVICE_FAILED;
        }
        Fill(out, carvisk::health::DecodeHealthRecord(road.record));
        // OK says only that the card was read. Whether its data made sense is in the record's
        // `status`, which the caller has to check as well.
        return CARVISK_HEALTH_OK;
    });
}

CARVISK_API int CARVISK_CALL CarviskDecodeHealthRecord(const char* text, size_t size, CarviskHealthRecord* record) {
    return Shielded(record, [text, size](CarviskHealthRecord& out) {
        if (text == nullptr) return CARVISK_HEALTH_BAD_ARGUMENT;
        // The length is passed along, so `text` needs no terminating NUL.
        const carvisk::health::RecordParse parsed = carvisk::health::ParseRecordFile(std::string_view(text, size));
        if (!parsed.record) {
            Copy(out.reason, parsed.error);
            return CARVISK_HEALTH_BAD_RECORD;
        }
        Fill(out, carvisk::health::DecodeHealthRecord(*parsed.record));
        return CARVISK_HEALTH_OK;
    });
}

}  // extern "C"
