// A fresh folder for one test under the build folder (a real disk, so unbuffered I/O works),
// removed again when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace carvisk::testing {

// Native wide path: on Linux the UTF-8 name as UTF-16 units, on Windows the path as it stands.
inline std::wstring WidePath(const std::filesystem::path& path) {
#ifdef _WIN32
    return path.wstring();
#else
    return platform::SystemTextToUtf16(path.string());
#endif
}

class ScratchFolder {
public:
    ScratchFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ =
            std::filesystem::current_path() / "scratch" / (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path Native(const std::string& name) const { return folder_ / name; }
    std::wstring Path(const std::string& name) const { return WidePath(folder_ / name); }

private:
    std::filesystem::path folder_;
};

}  // namespace carvisk::testing
