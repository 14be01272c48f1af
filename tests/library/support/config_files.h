// Scrambled configuration files in a private temporary folder, as an integrator would ship them.
#pragma once

#include <carvisk/protocol_constants.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/scramble.h"
#include "platform/platform.h"

namespace carvisk::test {

// UTF-16LE with a byte-order mark, scrambled with the build's seed.
inline void WriteScrambledConfig(const std::filesystem::path& file, std::wstring text) {
    ScrambleText(text, protocol::kScrambleSeed);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
    for (wchar_t unit : text) {
        out.put(static_cast<char>(unit & 0xFF)).put(static_cast<char>((unit >> 8) & 0xFF));
    }
}

inline std::string NarrowPath(const std::filesystem::path& path) { return path.string(); }
inline std::wstring WidePath(const std::filesystem::path& path) { return platform::SystemTextToUtf16(path.string()); }

// A fresh folder under the system's temporary folder, removed again at the end of the test.
class TempFolder {
public:
    TempFolder() {
        static int serial = 0;
        const auto base = std::filesystem::temp_directory_path();
        do {
            path_ =
                base / ("carvisk-library-" + std::to_string(platform::TickCount()) + "-" + std::to_string(++serial));
        } while (std::filesystem::exists(path_));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace carvisk::test
