// A folder of its own under /tmp for a test's files (sysfs trees in miniature and the like), removed
// with everything in it when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace carvisk::test {

class TempFolder {
public:
    // `base` "/dev/shm" keeps a card image off every disk: an image on the system's own disk rests on
    // it, and its loop device is refused like that disk.
    explicit TempFolder(const std::string& base = "/tmp") {
        std::string name = base + "/carvisk-transport-XXXXXX";
        if (char* made = ::mkdtemp(name.data())) path_ = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `text` into `path`, making the folders above it.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

}  // namespace carvisk::test
