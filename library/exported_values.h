// What the exports the desktop tool reads return for one reading, written once: HostApi's getters
// hand these to hosts, and `carvisk read --report` fills the tool's report with them, so the report
// shows what the tool would have got through the exports.
#pragma once

#include <cstdint>
#include <string>

#include "library/smart/smart_reading.h"
#include "platform/platform.h"

namespace carvisk::exported {

inline std::uint32_t PECycleCount(const SmartReading& r) { return r.header.FlashPECycle; }
inline std::uint16_t InitialBadBlockCount(const SmartReading& r) { return r.header.InitialBadBlockCount; }
inline std::uint32_t LaterBadBlockCount(const SmartReading& r) { return r.laterBadBlockCount; }
inline std::uint32_t MinSpareBlockCount(const SmartReading& r) { return r.minSpareBlockCount; }
inline std::uint8_t ECCCapacity(const SmartReading& r) { return r.header.ECCNumber; }
inline std::uint32_t TotalEraseCount(const SmartReading& r) { return r.totalEraseCount; }
inline std::int32_t AverageEraseCount(const SmartReading& r) { return r.averageEraseCount; }
inline std::uint32_t AbnormalShutdownCount(const SmartReading& r) { return r.header.AbnormalShutDownCount; }
inline std::uint32_t PowerCycleCount(const SmartReading& r) { return r.header.PowerCycleCount; }
inline std::uint32_t TotalPhysicalBlockCountOfFlash(const SmartReading& r) { return r.totalPhysicalBlockCount; }
inline double LifeMonitor(const SmartReading& r) { return r.lifeMonitor; }
inline std::uint32_t MinEraseCount(const SmartReading& r) { return r.minEraseCount; }
inline std::uint32_t MaxEraseCount(const SmartReading& r) { return r.maxEraseCount; }
// In system narrow text, as it crosses the C interface.
inline std::string FlashType(const SmartReading& r) { return platform::Utf16ToSystemText(r.flashTypeName); }

}  // namespace carvisk::exported
