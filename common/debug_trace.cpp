/*
 * Writes trace text to a file through a sink that stays silent until its file is open and output
 * has been enabled. Formatted output is first built in memory, then written as one string.
 */
#include "common/debug_trace.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace carvisk {
namespace {

// Formatted lines are bounded so that a runaway format cannot take unbounded memory.
constexpr std::size_t kMaxFormattedChars = std::size_t{64} * 1024;

std::wstring FormatWide(const wchar_t* format, std::va_list args) {
    // Tries 256, 1024, 4096, 16384 and 65536 characters, because vswprintf reports a short buffer
    // only as a negative result, without the size needed. Text that still does not fit gives an
    // empty string.
    for (std::size_t size = 256; size <= kMaxFormattedChars; size *= 4) {
        std::vector<wchar_t> buffer(size);
        std::va_list copy;
        // Each vswprintf call uses up its argument list, so every try needs a fresh copy.
        va_copy(copy, args);
        const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        if (n >= 0 && static_cast<std::size_t>(n) < size)
            return std::wstring(buffer.data(), static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

CDebugFile::~CDebugFile() {
    if (enabled_) file_.Close();
}

void CDebugFile::Open(platform::FileService& files, const std::wstring& path) {
    // Cleared first, so a reopened sink needs enabling again.
    enabled_ = false;
    file_.Open(files, path, platform::kAccessWrite, platform::Disposition::CreateAlways, platform::kFlagsNormal,
               platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
}

void CDebugFile::WriteLine(const std::wstring& text) {
    if (enabled_) file_.WriteText(text);
}

void CDebugFile::WriteFormat(const wchar_t* format, ...) {
    if (!enabled_ || format == nullptr) return;
    std::va_list args;
    va_start(args, format);
    const std::wstring text = FormatWide(format, args);
    va_end(args);
    file_.WriteText(text);
}

CDebugInfo& CDebugFile::operator<<(const std::wstring& text) {
    WriteLine(text);
    return *this;
}

// Without an open file the request to enable is dropped, and the sink stays off.
void CDebugFile::SetEnabled(bool enabled) { enabled_ = enabled && file_.IsOpen(); }

CTracer::CTracer(std::uint8_t level) : level_(level) {}

}  // namespace carvisk
