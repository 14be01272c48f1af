// Local files through open/read/write/lseek/fstat. Linux has no share modes, so `share` is ignored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/native_services.h"

namespace carvisk::platform::native {
namespace {

class LinuxFile final : public File {
public:
    explicit LinuxFile(int fd) : fd_(fd) {}
    ~LinuxFile() override { ::close(fd_); }
    LinuxFile(const LinuxFile&) = delete;
    LinuxFile& operator=(const LinuxFile&) = delete;

    Status Read(void* buffer, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        auto* bytes = static_cast<unsigned char*>(buffer);
        // A regular file returns short only at its end; keep reading until then like ReadFile does.
        while (done < n) {
            const ssize_t got = ::read(fd_, bytes + done, n - done);
            if (got < 0) {
                if (errno == EINTR) continue;
                return StatusFromErrno(errno);
            }
            if (got == 0) break;
            done += static_cast<std::uint32_t>(got);
        }
        return Status::Ok;
    }

    Status Write(const void* buffer, std::uint32_t n, std::uint32_t& done) override {
        done = 0;
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        while (done < n) {
            const ssize_t put = ::write(fd_, bytes + done, n - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return StatusFromErrno(errno);
            }
            if (put == 0) return Status::IoError;
            done += static_cast<std::uint32_t>(put);
        }
        return Status::Ok;
    }

    Status Size(std::uint64_t& size) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return StatusFromErrno(errno);
        size = static_cast<std::uint64_t>(info.st_size);
        return Status::Ok;
    }

    Status FileSystemId(std::uint64_t& id) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return StatusFromErrno(errno);
        id = static_cast<std::uint64_t>(info.st_dev);
        return Status::Ok;
    }

    Status Seek(std::int64_t distance, SeekOrigin origin) override {
        const int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
        if (::lseek(fd_, static_cast<off_t>(distance), whence) < 0) return StatusFromErrno(errno);
        return Status::Ok;
    }

private:
    int fd_;
};

class LinuxFileService final : public FileService {
public:
    Status Open(const std::wstring& path, std::uint32_t access, Disposition disposition, std::uint32_t flags,
                std::uint32_t /*share*/, std::unique_ptr<File>& out) override {
        out.reset();
        const std::string native = PathToNative(path);
        if (native.empty()) return Status::InvalidArgument;
        const bool read = (access & kAccessRead) != 0;
        const bool write = (access & kAccessWrite) != 0;
        if (!read && !write) return Status::InvalidArgument;
        // O_NONBLOCK: a FIFO at the name must not hold the open until a writer comes (it is refused below).
        int mode = (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
        // A file written to is the one at the name, never a link's target.
        if (write) mode |= O_NOFOLLOW;
        if (disposition == Disposition::CreateAlways) {
            if (!write) return Status::InvalidArgument;  // truncating needs write access
            mode |= O_CREAT;                             // emptied only once it is known to be a regular file
        } else if (disposition == Disposition::CreateNew) {
            if (!write) return Status::InvalidArgument;
            // A name that is already there, a link above all, is refused rather than written through.
            mode |= O_CREAT | O_EXCL;
        }
        if ((flags & kFlagNoBuffering) != 0) mode |= O_DIRECT;
        int fd;
        do {
            fd = ::open(native.c_str(), mode, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            // A file system without direct I/O (tmpfs) refuses O_DIRECT with EINVAL.
            if (errno == EINVAL && (flags & kFlagNoBuffering) != 0) return Status::NotSupported;
            // ELOOP: a link at a name opened for writing; ENXIO: a FIFO no one reads, or a device
            // node without its device. Neither is a file to write.
            return errno == ELOOP || errno == ENXIO ? Status::AccessDenied : StatusFromErrno(errno);
        }
        // Regular files only: a folder, FIFO or device node is not a file of ours.
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            (disposition == Disposition::CreateAlways && ::ftruncate(fd, 0) != 0)) {
            ::close(fd);
            return Status::AccessDenied;
        }
        out = std::make_unique<LinuxFile>(fd);
        return Status::Ok;
    }

    Status Delete(const std::wstring& path) override {
        const std::string native = PathToNative(path);
        if (native.empty()) return Status::InvalidArgument;
        if (::unlink(native.c_str()) != 0) return StatusFromErrno(errno);
        return Status::Ok;
    }

    bool Exists(const std::wstring& path) override {
        const std::string native = PathToNative(path);
        struct stat info {};
        return !native.empty() && ::stat(native.c_str(), &info) == 0;
    }

    Status FileSystemIdOf(const std::wstring& path, std::uint64_t& id) override {
        id = 0;
        const std::string native = PathToNative(path);
        struct stat info {};
        if (native.empty()) return Status::InvalidArgument;
        if (::stat(native.c_str(), &info) != 0) return StatusFromErrno(errno);
        id = static_cast<std::uint64_t>(info.st_dev);
        return Status::Ok;
    }

    // A folder that is already there counts as made: callers want it to exist, not to be new.
    Status MakeFolder(const std::wstring& path) override {
        const std::string native = PathToNative(path);
        if (native.empty()) return Status::InvalidArgument;
        if (::mkdir(native.c_str(), 0777) == 0) return Status::Ok;
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Status::Ok;
        return error == EEXIST ? Status::InvalidArgument : StatusFromErrno(error);
    }
};

}  // namespace

std::unique_ptr<FileService> MakeFileService() { return std::make_unique<LinuxFileService>(); }

}  // namespace carvisk::platform::native
