#include "library/session.h"

#include <algorithm>
#include <cstring>

#include "library/header_texts.h"
#include "library/library_config.h"
#include "library/statistics.h"
#include "library/version_texts.h"
#include "platform/platform.h"

namespace carvisk {

namespace {

std::string Narrow(const std::wstring& text) { return platform::Utf16ToNarrow(text); }

// Runs `work` and keeps any failure as the last error: 0 on success, 1 on failure. Nothing escapes,
// so the exported functions built on it never let an exception out.
template <typename Work>
std::uint8_t KeepFailureAsLastError(CError& lastError, Work&& work) {
    try {
        work();
        return 0;
    } catch (const CError& error) {
        lastError = error;
    } catch (...) {
        lastError.Set(error_code::kUnknown, 0, L"Unknown Error");
    }
    return 1;
}

}  // namespace

Session::Session() = default;
Session::~Session() = default;

void Session::Start(const std::wstring& hostFolder) {
    state_.HostFolder = hostFolder;
    // A failed load must not stop the library from loading: it only shows as the last error.
    KeepFailureAsLastError(state_.LastError, [this] { LoadLibraryConfig(state_); });
}

int Session::SetReaderType(int type) {
    state_.ReaderType = static_cast<std::uint32_t>(type) & 0xFFFFu;
    return static_cast<int>(state_.ReaderType);
}

int Session::SetFuncSel(int sel) {
    state_.FuncSel = static_cast<std::uint32_t>(sel) & 0xFFFFu;
    return static_cast<int>(state_.FuncSel);
}

std::uint8_t Session::SetSmartVersion(int version) {
    state_.SmartVersion = static_cast<std::uint8_t>(version);
    return state_.SmartVersion;
}

std::uint8_t Session::SetConfigPath(const std::string& path) {
    state_.ConfigPath = path;
    return KeepFailureAsLastError(state_.LastError, [this] { LoadLibraryConfig(state_); });
}

std::uint8_t Session::GetSmartInfo() {
    state_.LastError.Set(0, 0, L"");
    return KeepFailureAsLastError(state_.LastError, [this] { Acquire(); });
}

const char* Session::GetErrorMessage() {
    text_.errorMessage = Narrow(state_.LastError.Message());
    return text_.errorMessage.c_str();
}

const char* Session::GetHWVersion() {
    text_.hwVersion = Narrow(ZeroEndedText(state_.Header.data() + header_offset::kHwVersion,
                                           header_offset::kVersionTextSize));
    return text_.hwVersion.c_str();
}

const char* Session::GetFWVersion() {
    text_.fwVersion = Narrow(ZeroEndedText(state_.Header.data() + header_offset::kFwVersion,
                                           header_offset::kVersionTextSize));
    return text_.fwVersion.c_str();
}

std::uint32_t Session::GetPECycleCount() const { return ImageU32(state_.Header.data(), header_offset::kFlashPECycle); }

std::uint16_t Session::GetInitialBadBlockCount() const {
    return ImageU16(state_.Header.data(), header_offset::kInitialBadBlockCount);
}

std::uint32_t Session::GetLaterBadBlockCount() const {
    return std::uint32_t{ImageU16(state_.Header.data(), header_offset::kLaterBadBlockCount)} *
           state_.Header[header_offset::kPlanesPerVPage];
}

std::uint32_t Session::GetMinSpareBlockCount() const {
    return std::uint32_t{ImageU16(state_.Header.data(), header_offset::kSpareBlockCount)} *
           state_.Header[header_offset::kPlanesPerVPage];
}

std::uint8_t Session::GetECCCapacity() const { return state_.Header[header_offset::kECCNumber]; }

std::uint32_t Session::GetTotalEraseCount() const {
    return state_.Header[header_offset::kPlanesPerVPage] *
           ImageU32(state_.Header.data(), header_offset::kTotalEraseCount);
}

std::int32_t Session::GetAverageEraseCount() const {
    const std::uint32_t total = ImageU32(state_.Header.data(), header_offset::kTotalEraseCount);
    const std::uint32_t blocks = ImageU32(state_.Header.data(), header_offset::kTotalVBCountOfFlash);
    if (blocks == 0) return 0;
    const double quotient = static_cast<double>(total) / blocks;
    const auto whole = static_cast<std::int64_t>(quotient);
    return static_cast<std::int32_t>(quotient - static_cast<double>(whole) > 0 ? whole + 1 : whole);
}

std::uint32_t Session::GetAbnormalShutdownCount() const {
    return ImageU32(state_.Header.data(), header_offset::kAbnormalShutDownCount);
}

std::uint32_t Session::GetPowerCycleCount() const {
    return ImageU32(state_.Header.data(), header_offset::kPowerCycleCount);
}

std::uint32_t Session::GetTotalCECount() const {
    return std::uint32_t{state_.Header[header_offset::kTotalCECount]} * state_.Header[header_offset::kPlanesPerVPage];
}

std::uint32_t Session::GetTotalVBCountOfFlash() const {
    return ImageU32(state_.Header.data(), header_offset::kTotalVBCountOfFlash);
}

std::uint32_t Session::GetTotalPhysicalBlockCountOfFlash() const {
    return state_.Header[header_offset::kPlanesPerVPage] * GetTotalVBCountOfFlash();
}

double Session::GetLifeMonitor() const {
    // The rated total wraps at 2^32 like the firmware tools compute it.
    const std::uint32_t rated = GetTotalVBCountOfFlash() * GetPECycleCount();
    if (rated == 0) return 0.0;
    return static_cast<double>(ImageU32(state_.Header.data(), header_offset::kTotalEraseCount)) * 100.0 / rated;
}

double Session::GetRemainingLife() const { return 100.0 - GetLifeMonitor(); }

std::uint32_t Session::GetMinEraseCountFromHeader() const {
    return ImageU16(state_.Header.data(), header_offset::kMinEraseCnt);
}

std::uint32_t Session::GetMaxEraseCountFromHeader() const {
    return ImageU16(state_.Header.data(), header_offset::kMaxEraseCnt);
}

std::uint16_t Session::GetEraseCountOffset() const {
    return ImageU16(state_.Header.data(), header_offset::kEraseCountOffset);
}

std::uint8_t Session::GetHeaderVersion() const { return state_.Header[header_offset::kHeaderVersion]; }

std::uint8_t Session::GetWPStatus() const { return state_.Header[header_offset::kWPStatus]; }

const std::uint8_t* Session::GetClientMark() const { return state_.Header.data() + header_offset::kClientMark; }

const char* Session::GetMPVersion() {
    const std::uint8_t* header = state_.Header.data();
    MpVersionInputs in;
    in.hwVersion = GetHWVersion();
    in.flashIdKey = FlashIdKeyText(header + header_offset::kFlashId);
    in.vendorId = state_.VendorId;
    in.capacityMiB = GetHeaderVersion() >= 2 ? HeaderCsdCapacityMiB(header) : MeasuredCapacityMiB();
    in.major = ImageU16(header, header_offset::kMPVersion);
    in.minor = ImageU16(header, header_offset::kMPVersion + 2);
    text_.mpVersion = MpVersionText(in);
    return text_.mpVersion.c_str();
}

const char* Session::GetLibraryVersion() {
    text_.libraryVersion = LibraryVersionText(state_.UseExternalSdkName, state_.ExternalSdkName, state_.SmartVersion);
    return text_.libraryVersion.c_str();
}

void Session::StoreHistograms(const CQuantitative* eraseCounts, const CQuantitative* readCounts) {
    state_.QtEraseCnt = eraseCounts;
    state_.QtReadCnt = readCounts;
}

void Session::StoreFlashNames(const std::wstring& flashTypeName) {
    state_.FlashTypeName = Narrow(flashTypeName);
    state_.FlashIdText = FlashIdDisplayText(state_.Header.data() + header_offset::kFlashId);
}

const CarviskQuantitative* Session::GetQtEraseCnt() const {
    return state_.QtEraseCnt ? state_.QtEraseCnt->HostView() : nullptr;
}

const CarviskQuantitative* Session::GetQtReadCnt() const {
    return state_.QtReadCnt ? state_.QtReadCnt->HostView() : nullptr;
}

std::uint32_t Session::GetQtEraseCntDataSize() const { return state_.QtEraseCnt ? state_.QtEraseCnt->BinCount() : 0; }

void Session::GetQtEraseCntData(void* out) const {
    if (out == nullptr || state_.QtEraseCnt == nullptr || state_.QtEraseCnt->BinCount() == 0) return;
    std::memcpy(out, state_.QtEraseCnt->Bins(), std::size_t{state_.QtEraseCnt->BinCount()} * sizeof(_STATISTICS_ITEM));
}

namespace {

int CopyRegister(const CLibraryState& state, std::size_t offset, std::uint32_t length, std::uint8_t* out,
                 std::uint32_t size) {
    if (state.Header[header_offset::kHeaderVersion] == 0) return -1;
    if (out == nullptr || size < length) return 0;
    std::memcpy(out, state.Header.data() + offset, length);
    return static_cast<int>(length);
}

}  // namespace

int Session::GetSD_CID(std::uint8_t* out, std::uint32_t size) const {
    return CopyRegister(state_, header_offset::kSdCid, 16, out, size);
}

int Session::GetSD_CSD(std::uint8_t* out, std::uint32_t size) const {
    // The 14 CSD bytes, then bytes 14 and 15 stored right behind them.
    return CopyRegister(state_, header_offset::kSdCsd, 16, out, size);
}

int Session::GetSD_SCR(std::uint8_t* out, std::uint32_t size) const {
    return CopyRegister(state_, header_offset::kSdScr, 8, out, size);
}

const char* Session::GetCustomizedID_CID() {
    text_.customizedId = Narrow(CustomizedIdText(Cid()));
    return text_.customizedId.c_str();
}

const char* Session::GetManufactureName_CID() const {
    const bool signature = state_.Header[0] == 0x53 && state_.Header[1] == 0x49 && state_.Header[2] == 0x30;
    return signature ? "Kaldorin" : "UnKnow";
}

std::uint16_t Session::GetProductRevision_CID() const { return Cid()[8]; }

std::uint32_t Session::GetSerialNumber_CID() const { return CidSerialNumber(Cid()); }

const char* Session::GetManufacturingDate_CID() {
    text_.manufacturingDate = Narrow(ManufacturingDateText(Cid()));
    return text_.manufacturingDate.c_str();
}


}  // namespace carvisk
