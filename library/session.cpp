#include "library/session.h"

#include "common/error_codes.h"
#include "library/header_texts.h"
#include "library/library_config.h"
#include "library/version_texts.h"
#include "platform/platform.h"

namespace carvisk {

namespace {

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
        lastError.Set(error_code::kUnknown, 0, error_text::kUnknown);
    }
    return 1;
}

// A backend that refuses every call (a simulated world that failed to load) says why beside the
// library's own text, which stays as it is: hosts may compare it.
std::uint8_t WithBackendContext(const platform::Backend& backend, CError& lastError, std::uint8_t result) {
    const std::string why = backend.WhyUnavailable();
    if (result != 0 && !why.empty()) {
        lastError.Set(lastError.Code(), lastError.SubCode(),
                      lastError.Message() + L" (" + platform::SystemTextToUtf16(why) + L")");
    }
    return result;
}

}  // namespace

Session::Session(platform::Backend& backend) : backend_(backend) {
    // Before the first reading every value is the one an all-zero header gives.
    DecodeHeader(HeaderImage{}, state_.Reading);
}
Session::~Session() = default;

void Session::Start(const std::wstring& hostFolder) {
    state_.HostFolder = hostFolder;
    // A failed load must not stop the library from loading: it only shows as the last error.
    WithBackendContext(backend_, state_.LastError, KeepFailureAsLastError(state_.LastError, [this] {
                           LoadLibraryConfig(backend_.Files(), state_);
                       }));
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
    return WithBackendContext(backend_, state_.LastError, KeepFailureAsLastError(state_.LastError, [this] {
                                  LoadLibraryConfig(backend_.Files(), state_);
                              }));
}

std::uint8_t Session::GetSmartInfo() {
    state_.LastError.Set(0, 0, L"");
    stopRequest_.store(false);
    return WithBackendContext(backend_, state_.LastError,
                              KeepFailureAsLastError(state_.LastError, [this] { Acquire(); }));
}

std::string Session::MpVersion() {
    const SmartReading& r = state_.Reading;
    MpVersionInputs in;
    in.hwVersion = r.header.HW_Version;
    in.flashIdKey = r.flashIdKey;
    in.vendorId = state_.VendorId;
    in.capacityMiB = r.header.HeaderVersion >= 2 ? r.csdCapacityMiB : MeasuredCapacityMiB();
    in.major = r.header.MPVersion[0];
    in.minor = r.header.MPVersion[1];
    return MpVersionText(in);
}

std::string Session::LibraryVersion() const {
    return LibraryVersionText(state_.UseExternalSdkName, state_.ExternalSdkName, state_.SmartVersion);
}

void Session::SetSleeper(Sleeper sleeper) { sleeper_ = sleeper ? std::move(sleeper) : Sleeper(&platform::SleepMs); }

void Session::StoreFlashNames(const std::wstring& flashTypeName) {
    state_.Reading.flashTypeName = flashTypeName;
    state_.Reading.flashIdText = FlashIdDisplayText(state_.Reading.header.FlashID.data());
}

}  // namespace carvisk
