/*
 * Hands the session's last reading to a host through C-style getters. Text is converted and parked
 * in a buffer of `text_`, one for each getter, and the host receives a pointer into it. Registers
 * and histogram data are copied into memory the host supplies.
 */
#include "library/host_api.h"

#include <cstring>

#include "platform/platform.h"

namespace carvisk {

namespace {

// The pointer holds until the same getter runs again or the object is destroyed. Returning c_str()
// of the temporary itself would dangle at once.
const char* Keep(std::string& buffer, std::string text) {
    buffer = std::move(text);
    return buffer.c_str();
}

std::string Narrow(const std::wstring& text) { return platform::Utf16ToSystemText(text); }

// Returns -1 when the reading has no registers, 0 when the buffer is missing or too small, else
// the bytes copied. For a 16-byte register a size of 15 gives 0, and a size of 32 gives 16 with
// the rest of the buffer untouched.
template <std::size_t N>
int CopyRegister(const SmartReading& reading, const std::array<std::uint8_t, N>& reg, std::uint8_t* out,
                 std::uint32_t size) {
    if (!reading.registersPresent) return -1;
    if (out == nullptr || size < N) return 0;
    std::memcpy(out, reg.data(), N);
    return static_cast<int>(N);
}

}  // namespace

const char* HostApi::GetErrorMessage() { return Keep(text_.errorMessage, Narrow(session_.LastError().Message())); }
const char* HostApi::GetHWVersion() { return Keep(text_.hwVersion, Narrow(Header().HW_Version)); }
const char* HostApi::GetFWVersion() { return Keep(text_.fwVersion, Narrow(Header().FW_Version)); }
const char* HostApi::GetFlashType() { return Keep(text_.flashType, exported::FlashType(Reading())); }
const char* HostApi::GetFlashID() { return Keep(text_.flashId, Reading().flashIdText); }
const char* HostApi::GetMPVersion() { return Keep(text_.mpVersion, session_.MpVersion()); }
const char* HostApi::GetLibraryVersion() { return Keep(text_.libraryVersion, session_.LibraryVersion()); }
const char* HostApi::GetCustomizedID_CID() { return Keep(text_.customizedId, Narrow(Reading().cid.customizedId)); }
const char* HostApi::GetManufactureName_CID() { return Keep(text_.manufactureName, Reading().manufacturerName); }
const char* HostApi::GetManufacturingDate_CID() {
    return Keep(text_.manufacturingDate, Narrow(Reading().cid.manufacturingDate));
}

const CarviskQuantitative* HostApi::GetQtEraseCnt() const {
    return Reading().eraseHistogram ? Reading().eraseHistogram->HostView() : nullptr;
}

const CarviskQuantitative* HostApi::GetQtReadCnt() const {
    return Reading().readHistogram ? Reading().readHistogram->HostView() : nullptr;
}

// Counts entries, not bytes; 0 when there is no erase histogram.
std::uint32_t HostApi::GetQtEraseCntDataSize() const {
    return Reading().eraseHistogram ? Reading().eraseHistogram->Quantitative().BinCount() : 0;
}

// No size is passed, so `out` must have room for GetQtEraseCntDataSize() items of
// _STATISTICS_ITEM.
void HostApi::GetQtEraseCntData(void* out) const {
    const std::uint32_t bins = GetQtEraseCntDataSize();
    // A bin count above zero also proves that the histogram exists, which the dereference below
    // needs.
    if (out == nullptr || bins == 0) return;
    std::memcpy(out, Reading().eraseHistogram->Quantitative().Bins(), std::size_t{bins} * sizeof(_STATISTICS_ITEM));
}

int HostApi::GetSD_CID(std::uint8_t* out, std::uint32_t size) const {
    return CopyRegister(Reading(), Header().SD_CID, out, size);
}

int HostApi::GetSD_CSD(std::uint8_t* out, std::uint32_t size) const {
    // The 14 CSD bytes, then bytes 14 and 15 stored right behind them.
    return CopyRegister(Reading(), Header().SD_CSD, out, size);
}

int HostApi::GetSD_SCR(std::uint8_t* out, std::uint32_t size) const {
    return CopyRegister(Reading(), Header().SD_SCR, out, size);
}

}  // namespace carvisk
