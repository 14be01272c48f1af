// libFuzzer target: any bytes as a card's SMART answer. The first byte picks the answer kind (0 to 3)
// and the exchange's wording; the next 512 bytes are the raw header; the rest is the window of detail
// sectors behind it. Runs the header conversion, the reading value and every exported getter over
// it, and the detail-table reader with the window as its only source, so a table sized by the header
// beyond the bytes it came with is refused or a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "library/host_api.h"
#include "library/session.h"
#include "library/smart/smart_answers.h"
#include "library/smart_info_header.h"

namespace {

class Window final : public carvisk::AnswerSource {
public:
    Window(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    void ReadDetailSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* out, bool) override {
        const std::size_t from = std::size_t{first} * carvisk::kAnswerSectorSize;
        const std::size_t bytes = std::size_t{count} * carvisk::kAnswerSectorSize;
        if (from > size_ || bytes > size_ - from) throw carvisk::CError(0x3007, L"past the window");
        std::memcpy(out, data_ + from, bytes);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + carvisk::kHeaderSize) return 0;
    const std::uint8_t kind = data[0] & 3;
    const bool sectorExchange = (data[0] & 4) != 0;
    const std::uint8_t* raw = data + 1;

    carvisk::Session session;
    carvisk::HostApi api(session);
    session.StoreHeader(carvisk::CSmartInfoHeader(raw).ImageArray());
    session.StoreFlashNames(L"fuzz");
    (void)api.GetHWVersion();
    (void)api.GetFWVersion();
    (void)api.GetMPVersion();
    (void)api.GetFlashID();
    (void)api.GetCustomizedID_CID();
    (void)api.GetManufacturingDate_CID();
    (void)api.GetAverageEraseCount();
    (void)api.GetLifeMonitor();
    std::uint8_t reg[16];
    (void)api.GetSD_CID(reg, sizeof reg);
    (void)api.GetSD_CSD(reg, sizeof reg);

    carvisk::SmartAnswers answers;
    try {
        answers.header = carvisk::AcceptAnswerHeader(raw, kind, sectorExchange);
        Window window(raw + carvisk::kHeaderSize, size - 1 - carvisk::kHeaderSize);
        if (kind != 0) carvisk::ReadDetailTable(kind, answers.header, window, answers);
    } catch (const carvisk::CError&) {
        return 0;
    }
    // A decoded table has exactly one entry per block, and a histogram's bins count no more blocks
    // than there are entries times the block unit.
    const auto check = [](const std::shared_ptr<const carvisk::SmartHistogram>& histogram) {
        if (!histogram) return;
        const CarviskQuantitative* q = histogram->HostView();
        std::uint64_t counted = 0;
        for (std::uint32_t i = 0; i < q->itemCount; ++i) counted += q->items[i].count;
        if (counted > std::uint64_t{q->entryCount} * (q->unit == 0 ? 1 : q->unit)) std::abort();
    };
    check(answers.eraseHistogram);
    check(answers.readHistogram);
    return 0;
}
