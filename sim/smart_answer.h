// The firmware's SMART answers: the 512-byte header of each answer kind and the detail sectors that
// follow it, written field by field at the offsets of the header record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/card_profile.h"
#include "sim/card_registers.h"
#include "sim/wear_tables.h"

namespace carvisk::sim {

using Sector = std::array<std::uint8_t, 512>;

// Header field offsets the emulator writes and the tests check.
namespace header_offset {
inline constexpr int kSignature = 0, kHwVersion = 3, kFwVersion = 19, kFlashType = 35, kFlashId = 36,
                     kFlashPECycle = 42, kTotalVBCountWithHash = 46, kInitialBadBlockCount = 50,
                     kLaterBadBlockCount = 52, kSpareBlockCount = 54, kEccNumber = 56, kTotalEraseCount = 57,
                     kAbnormalShutDownCount = 61, kPowerCycleCount = 65, kTransferCnt = 69, kInfoType = 70,
                     kTotalCECount = 71, kPlanesPerVPage = 72, kPrepareBusy = 73, kMpVersion = 74,
                     kTotalVBCountOfFlash = 78, kGapOffset = 82, kGapNumber = 84, kWriteCnt = 86,
                     kTempWriteCnt = 90, kReadCntVBNum = 92, kXfrCntGrc = 94, kCid = 95, kCsd = 111, kScr = 127,
                     kWritableOnceFlag = 135, kCmd42Lock = 136, kFirmwareLock = 137, kTransferCnt4LS = 138,
                     kMinEraseCnt = 140, kMaxEraseCnt = 142, kEraseCountOffset = 144, kClientMark = 152,
                     kWpStatus = 508, kHeaderVersion = 510;
}

// One answer kind as the firmware hands it out.
struct KindAnswer {
    Sector header{};
    std::vector<std::uint8_t> detail;  // every detail sector in order (kind 2 GRC: remainders last)
    std::uint32_t DetailSectors() const { return static_cast<std::uint32_t>(detail.size() / 512); }
};

// Builds the answer of `kind` (0 to 3). Throws std::invalid_argument when the tables cannot be
// expressed in the answer (a transfer count or index beyond 16 bits).
KindAnswer BuildKindAnswer(int kind, const CardProfile& profile, const CardRegisters& registers,
                           const WearTables& tables);

// A header that says "still preparing": signature, the kind, PrepareBusy = busyValue (non-zero).
Sector BuildBusyHeader(int kind, std::uint8_t headerVersion, bool signature, std::uint8_t busyValue = 1);

// Detail sector addresses of the sector exchange: (i + 1) * 256 + 0x80 + kind.
inline std::uint64_t DetailAddress(int kind, std::uint32_t i) {
    return (std::uint64_t{i} + 1) * 256u + 0x80u + static_cast<unsigned>(kind);
}

}  // namespace carvisk::sim
