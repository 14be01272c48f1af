#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/native_services.h"
#include "platform/platform.h"

namespace carvisk::platform {
namespace {

Status WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? Status::IoError : native::StatusFromErrno(errno);
        done += static_cast<std::size_t>(n);
    }
    return Status::Ok;
}

}  // namespace

Status WriteFileDurably(const std::string& path, std::string_view bytes, bool othersMayRead) {
    // mkostemp creates with O_EXCL and mode 0600 under a random name.
    const std::string pattern = path + ".tmpXXXXXX";
    std::vector<char> templateName(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    const int fd = ::mkostemp(templateName.data(), O_CLOEXEC);
    if (fd < 0) return native::StatusFromErrno(errno);
    const std::string temporary(templateName.data());
    Status status = WriteAll(fd, bytes);
    if (status == Status::Ok && othersMayRead && ::fchmod(fd, 0644) != 0) status = native::StatusFromErrno(errno);
    if (status == Status::Ok && ::fsync(fd) != 0) status = native::StatusFromErrno(errno);
    ::close(fd);
    if (status == Status::Ok && ::rename(temporary.c_str(), path.c_str()) != 0) status = native::StatusFromErrno(errno);
    if (status != Status::Ok) {
        ::unlink(temporary.c_str());
        return status;
    }
    // The rename itself lives in the folder: sync it so the new name survives a power loss.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return native::StatusFromErrno(errno);
    const int synced = ::fsync(dir);
    const int error = errno;
    ::close(dir);
    return synced == 0 ? Status::Ok : native::StatusFromErrno(error);
}

Status AppendToFile(const std::string& path, std::string_view bytes) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ELOOP ? Status::AccessDenied : native::StatusFromErrno(errno);
    // A FIFO or device node planted at the name is not a history file.
    struct stat info {};
    Status status = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? Status::Ok : Status::AccessDenied;
    if (status == Status::Ok) status = WriteAll(fd, bytes);
    ::close(fd);
    return status;
}

}  // namespace carvisk::platform
