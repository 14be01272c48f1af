// Processor times of the first processor from NtQuerySystemInformation, looked up at run time
// because ntdll exports it without an import library entry every toolchain provides.
#include "platform/win32/windows_api.h"

#include <cstring>

#include "platform/platform.h"

namespace carvisk::platform {
namespace {

using QueryFunction = LONG(WINAPI*)(ULONG informationClass, PVOID buffer, ULONG length, PULONG returned);
constexpr ULONG kProcessorPerformanceInformation = 8;
constexpr ULONG kRecordSize = 48;  // idle, kernel, user, DPC, interrupt times and a count

class NtProcessorTimes final : public ProcessorTimesSource {
public:
    NtProcessorTimes(HMODULE ntdll, QueryFunction query) : ntdll_(ntdll), query_(query) {}
    ~NtProcessorTimes() override { ::FreeLibrary(ntdll_); }
    NtProcessorTimes(const NtProcessorTimes&) = delete;
    NtProcessorTimes& operator=(const NtProcessorTimes&) = delete;

    bool Sample(ProcessorTimes& out) override {
        alignas(8) unsigned char record[kRecordSize] = {};
        const LONG status = query_(kProcessorPerformanceInformation, record, kRecordSize, nullptr);
        if (status < 0) return false;  // NTSTATUS error: the buffer holds nothing usable
        std::memcpy(&out.idle, record, 8);
        std::memcpy(&out.kernel, record + 8, 8);
        std::memcpy(&out.user, record + 16, 8);
        return true;
    }

private:
    HMODULE ntdll_;
    QueryFunction query_;
};

}  // namespace

std::unique_ptr<ProcessorTimesSource> OpenProcessorTimes() {
    HMODULE ntdll = ::LoadLibraryW(L"ntdll.dll");
    if (ntdll == nullptr) return nullptr;
    FARPROC address = ::GetProcAddress(ntdll, "NtQuerySystemInformation");
    if (address == nullptr) {
        ::FreeLibrary(ntdll);
        return nullptr;
    }
    auto query = reinterpret_cast<QueryFunction>(reinterpret_cast<void*>(address));
    return std::make_unique<NtProcessorTimes>(ntdll, query);
}

}  // namespace carvisk::platform
