// The raw record file: a JSON document with the card's registers and GEN_CMD blocks as hex text
// (docs/HEALTH_RECORDS.md). Reading is bounded (file size, block count, exact hex lengths) and
// strict (unknown keys are refused), because records come from users' machines and bug reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "library/health/raw_record.h"

namespace carvisk::health {

inline constexpr std::size_t kMaxRecordFileSize = std::size_t{64} * 1024;
inline constexpr int kRecordFormatVersion = 1;

struct RecordParse {
    std::optional<RawRecord> record;
    std::string error;  // set when `record` is empty
};

RecordParse ParseRecordFile(std::string_view text);

// The record as the file holds it, one field a line.
std::string WriteRecordFile(const RawRecord& record);

// A bare 512-byte block as other tools save it, with the argument it was read with and the card's
// CID as hex text.
RecordParse RecordFromBareBlock(std::span<const std::uint8_t> block, std::uint32_t arg, std::string_view cidHex);

}  // namespace carvisk::health
