// A loop device over a temporary file, for tests that need a real block device without touching any
// disk. Detaches itself when the test closes it (autoclear); tests skip when none can be had.
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace carvisk::testing {

class LoopDevice {
public:
    // `readOnly`: attached as a write-protected disk (its sysfs `ro` is 1), like a card whose switch
    // is set.
    LoopDevice(const std::filesystem::path& backing, std::size_t bytes, bool readOnly = false) : backing_(backing) {
        const int file = ::open(backing.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file < 0) return;
        const bool sized = ::ftruncate(file, static_cast<off_t>(bytes)) == 0;
        const int attach = readOnly ? ::open(backing.c_str(), O_RDONLY | O_CLOEXEC) : file;
        if (sized && attach >= 0) Attach(attach, readOnly);
        if (attach != file && attach >= 0) ::close(attach);
        ::close(file);
    }
    ~LoopDevice() {
        if (loop_ >= 0) {
            ::ioctl(loop_, LOOP_CLR_FD, 0);
            ::close(loop_);
        }
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool ok() const { return loop_ >= 0; }
    const std::string& path() const { return path_; }

private:
    void Attach(int file, bool readOnly) {
        const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) return;
        for (int attempt = 0; attempt < 5 && loop_ < 0; ++attempt) {
            const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (n < 0) break;
            const std::string path = "/dev/loop" + std::to_string(n);
            const int loop = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (loop < 0) break;
            if (::ioctl(loop, LOOP_SET_FD, file) != 0) {  // taken meanwhile by someone else
                ::close(loop);
                continue;
            }
            loop_info64 info;
            std::memset(&info, 0, sizeof info);
            info.lo_flags = readOnly ? LO_FLAGS_AUTOCLEAR | LO_FLAGS_READ_ONLY : LO_FLAGS_AUTOCLEAR;
            ::ioctl(loop, LOOP_SET_STATUS64, &info);
            loop_ = loop;
            path_ = path;
        }
        ::close(control);
    }

    std::filesystem::path backing_;
    int loop_ = -1;
    std::string path_;
};

}  // namespace carvisk::testing

#include <sched.h>
#include <sys/mount.h>

#include <cstdlib>

namespace carvisk::testing {

// Formats the loop device with ext2 and mounts it at `folder` inside a mount namespace of this
// process alone, so nothing outlives the test process whatever happens. False when not possible.
inline bool MountPrivately(const std::string& device, const std::string& folder, bool readOnly) {
    if (std::system(("mke2fs -q -F " + device + " >/dev/null 2>&1").c_str()) != 0) return false;
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount(device.c_str(), folder.c_str(), "ext2", readOnly ? MS_RDONLY : 0, nullptr) == 0;
}

}  // namespace carvisk::testing
