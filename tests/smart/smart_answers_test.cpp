// Memory sized by what a card says: a header's counts alone must not size the tables, only what the
// card then really sends.
#include "library/smart/smart_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "common/error.h"
#include "common/error_codes.h"

namespace carvisk {
namespace {

// Serves detail sectors of 0xFF (no index, no value) and records how many it was asked for at once;
// after `available` sectors it fails, as a card that stops answering.
class CountingSource final : public AnswerSource {
public:
    explicit CountingSource(std::uint32_t available) : available_(available) {}
    void ReadDetailSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* out, bool) override {
        largestRequest = std::max(largestRequest, count);
        if (first + count > available_) throw CError(L"no more sectors");
        std::memset(out, 0xFF, std::size_t{count} * kAnswerSectorSize);
    }
    std::uint32_t largestRequest = 0;

private:
    std::uint32_t available_;
};

void PutBe(std::array<std::uint8_t, 512>& raw, std::size_t offset, std::uint32_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) raw[offset + i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

HeaderImage Header(std::uint8_t kind, std::uint32_t entries, std::uint16_t transferCount, std::uint8_t grcSectors) {
    std::array<std::uint8_t, 512> raw{};
    raw[0] = 'S';
    raw[1] = 'I';
    raw[2] = '0';
    raw[70] = kind;                     // SMART_Info_Type
    PutBe(raw, 46, entries, 4);         // TotalVBCountWithHash
    PutBe(raw, 138, transferCount, 2);  // SMART_TransferCnt4LS
    raw[94] = grcSectors;               // SMART_XfrCnt_GRC
    return AcceptAnswerHeader(raw.data(), kind, true);
}

TEST(SmartAnswers, GlobalReadCountsLongerThanTheirIndicesCanAddressAreRefused) {
    const struct {
        std::uint32_t entries;
        bool accepted;
    } cases[] = {{300, true}, {0xFFFF, true}, {0x10000, false}, {(1u << 24) - 1, false}};
    for (const auto& c : cases) {
        SmartAnswers out;
        CountingSource source(4);
        const HeaderImage header = Header(2, c.entries, 2, 1);
        if (c.accepted) {
            ReadDetailTable(2, header, source, out);
            EXPECT_EQ(out.readCounts.size(), c.entries);
        } else {
            try {
                ReadDetailTable(2, header, source, out);
                ADD_FAILURE() << c.entries << " entries accepted";
            } catch (const CError& error) {
                EXPECT_EQ(error.Code(), error_code::kDetailDoesNotFit) << c.entries;
            }
            EXPECT_TRUE(out.readCounts.empty()) << c.entries;
        }
    }
}

TEST(SmartAnswers, ADetailTableIsReadInPiecesAsTheCardSendsIt) {
    // 65535 sectors announced, three sent: the request never asks for (and allocates) all at once.
    for (const std::uint8_t kind : {1, 2, 3}) {
        SmartAnswers out;
        CountingSource source(3);
        EXPECT_THROW(ReadDetailTable(kind, Header(kind, 1000, 0xFFFE, 0), source, out), CError) << int(kind);
        EXPECT_LE(source.largestRequest, 64u) << int(kind);
    }
}

}  // namespace
}  // namespace carvisk
