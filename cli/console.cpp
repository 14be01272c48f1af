/*
 * Sends bytes to standard output and messages to standard error, flushing after each call.
 */
#include "cli/console.h"

#include <cstdio>

#include "platform/platform.h"

namespace carvisk::cli {

bool WriteOutput(std::string_view bytes) {
#ifdef _WIN32
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before LF is dropped; a lone or final CR stays.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    bytes = text;
#endif
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // Flushing comes first so that it also runs after a short write.
    return std::fflush(stdout) == 0 && written;
}

void WriteErrorLine(const std::wstring& message) {
    const std::string narrow = platform::Utf16ToSystemText(message) + "\n";
    std::fwrite(narrow.data(), 1, narrow.size(), stderr);
    std::fflush(stderr);
}

}  // namespace carvisk::cli
