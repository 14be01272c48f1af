// libFuzzer target: any bytes as a raw record file, and as the health block of every family (its
// signature and manufacturer ID set, so each table is walked), and as an eMMC EXT_CSD. A reading that
// comes out must hold what the checks promise: percentages in range, erase counts in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/health/families.h"
#include "library/health/health_decoder.h"
#include "library/health/record_file.h"

namespace {

using namespace carvisk::health;

void CheckResult(const HealthResult& result) {
    if (result.status != HealthStatus::Understood) {
        if (result.reading || result.reason.empty()) std::abort();
        return;
    }
    const HealthReading& r = *result.reading;
    if (r.lifeUsedPercent && (*r.lifeUsedPercent < 0 || *r.lifeUsedPercent > 150)) std::abort();
    if (r.lifeRemainingPercent && (*r.lifeRemainingPercent < 0 || *r.lifeRemainingPercent > 100)) std::abort();
    if (r.eraseCountMin && r.eraseCountMax && *r.eraseCountMin > *r.eraseCountMax) std::abort();
    if (r.eraseCountAverage && r.eraseCountMax && *r.eraseCountAverage > *r.eraseCountMax) std::abort();
}

void FillFrom(const std::uint8_t* data, std::size_t size, std::size_t skip, std::uint8_t* out, std::size_t n) {
    if (size > skip) std::copy_n(data + skip, std::min(n, size - skip), out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RecordParse parsed = ParseRecordFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (parsed.record) {
        CheckResult(DecodeHealthRecord(*parsed.record));
        // What is written reads back as the same record.
        const RecordParse again = ParseRecordFile(WriteRecordFile(*parsed.record));
        if (!again.record || WriteRecordFile(*again.record) != WriteRecordFile(*parsed.record)) std::abort();
    }

    // The input's first 16 bytes are the CSD, the rest the block.
    RegisterBytes csd{};
    FillFrom(data, size, 0, csd.data(), csd.size());
    for (const Family& family : Families()) {
        RawRecord record;
        record.cid = RegisterBytes{};
        (*record.cid)[0] = family.manufacturerIds.empty() ? 0x00 : family.manufacturerIds[0];
        record.csd = csd;
        GenCmdBlock& block = record.genCmd.emplace_back();
        block.arg = family.readArg;
        FillFrom(data, size, csd.size(), block.data.data(), block.data.size());
        if (!family.signatures.empty())
            std::copy(family.signatures[0].begin(), family.signatures[0].end(), block.data.begin());
        if (family.twoStep) record.write = GenCmdBlock{kTwoStepWriteArg, {}};
        CheckResult(DecodeHealthRecord(record));
    }

    RawRecord emmc;
    emmc.extCsd = DataBlock{};
    FillFrom(data, size, 0, emmc.extCsd->data(), emmc.extCsd->size());
    CheckResult(DecodeHealthRecord(emmc));
    return 0;
}
