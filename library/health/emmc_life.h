// The eMMC's own health report in its EXT_CSD (eMMC 5.0 and later): pre-EOL information (byte 267)
// and the device life time estimates of type A and B memory (bytes 268 and 269, in 10 % steps).
#pragma once

#include <string>
#include <string_view>

#include "library/health/health_reading.h"
#include "library/health/raw_record.h"

namespace carvisk::health {

inline constexpr std::size_t kExtCsdRevision = 192;
inline constexpr std::size_t kPreEolInfo = 267;
inline constexpr std::size_t kLifeTimeEstimateA = 268;
inline constexpr std::size_t kLifeTimeEstimateB = 269;
// EXT_CSD revision 7 is eMMC 5.0, the first with the estimates.
inline constexpr std::uint8_t kFirstRevisionWithEstimates = 7;

enum class EmmcLifeStatus : std::uint8_t { Understood, NotUnderstood, NotKept };

struct EmmcLife {
    EmmcLifeStatus status = EmmcLifeStatus::NotKept;
    std::string problem;  // why not understood or not kept
    HealthReading reading;
};

// Life used is the larger estimate's upper bound: 0x01 (0-10 %) gives 10, 0x0A (90-100 %) 100, and
// 0x0B (past the rated life) 110. The CID, when given, adds the product name.
EmmcLife DecodeEmmcLife(const DataBlock& extCsd, const std::optional<RegisterBytes>& cid);

// The same bytes as the Linux kernel shows them without a command: sysfs `life_time` ("0x01 0x02\n":
// estimates A and B) and `pre_eol_info` ("0x01\n"). Text of any other form is not understood.
EmmcLife DecodeEmmcSysfsLife(std::string_view lifeTime, std::string_view preEolInfo,
                             const std::optional<RegisterBytes>& cid);

}  // namespace carvisk::health
