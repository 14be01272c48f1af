// What the SMART exchanges bring back from the card, and the pieces both exchanges share: accepting
// an answer header, and reading the detail table behind it from wherever the answer lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "library/smart/header_record.h"
#include "library/smart/smart_histogram.h"

namespace carvisk {

inline constexpr std::size_t kAnswerSectorSize = 512;

struct SmartAnswers {
    HeaderImage header{};            // the last accepted answer header, converted
    std::uint32_t status2Count = 0;  // run-time bad entries whose value is 2
    std::vector<std::uint32_t> eraseCounts;
    std::vector<std::uint32_t> readCounts;
    std::vector<std::uint8_t> runTimeBad;
    std::shared_ptr<const SmartHistogram> eraseHistogram;  // null when that kind was not read
    std::shared_ptr<const SmartHistogram> readHistogram;
};

// Where the detail sectors of the current answer come from: reserved card sectors, or the file
// window behind the answer header.
class AnswerSource {
public:
    virtual ~AnswerSource() = default;
    // Detail sectors first .. first + count - 1 of the answer's address sequence, into `out`.
    // `firstMayBeBusy`: the first of them is the table's first sector, which old firmware may still
    // be preparing.
    virtual void ReadDetailSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* out,
                                   bool firstMayBeBusy) = 0;
};

// Converts a raw answer header and checks its kind (0x3001 on a mismatch; the two exchanges word
// that message differently and hosts may compare the texts).
HeaderImage AcceptAnswerHeader(const std::uint8_t* raw, std::uint8_t kind, bool sectorExchange);

// Detail sectors behind a header: SMART_TransferCnt4LS, or SMART_TransferCnt when that is 0 or 0xFFFF.
std::uint32_t TransferCount(const HeaderImage& header);

// Reads and decodes the detail table of answer kind 1, 2 or 3 behind `header` into `out`. Tables
// that cannot fit their transfer count are refused (0x3006) before anything sized by the header is
// allocated.
void ReadDetailTable(std::uint8_t kind, const HeaderImage& header, AnswerSource& source, SmartAnswers& out);

}  // namespace carvisk
