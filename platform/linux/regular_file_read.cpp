// Reading back a file the program wrote before (metrics, history, journal): a regular file only, and
// never more than its caller can hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/linux/native_services.h"
#include "platform/platform.h"

namespace carvisk::platform {

Status ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, std::string* reason) {
    bytes.clear();
    const auto failed = [reason](int error) {
        if (reason != nullptr) *reason = std::generic_category().message(error);
        return native::StatusFromErrno(error);
    };
    int fd;
    do {
        // O_NONBLOCK: a FIFO at the name would otherwise hold the open until someone writes to it.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(errno);
    struct stat info {};
    Status status = Status::Ok;
    if (::fstat(fd, &info) != 0) {
        status = failed(errno);
    } else if (!S_ISREG(info.st_mode)) {
        if (reason != nullptr) *reason = "not a regular file";
        status = Status::AccessDenied;
    } else if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        if (reason != nullptr) *reason = "larger than " + std::to_string(maxBytes) + " bytes";
        status = Status::NoMemory;
    }
    // The size is checked again while reading: the file may grow meanwhile.
    char chunk[65536];
    while (status == Status::Ok) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            status = failed(errno);
        } else if (got == 0) {
            break;
        } else if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            if (reason != nullptr) *reason = "larger than " + std::to_string(maxBytes) + " bytes";
            status = Status::NoMemory;
        } else {
            bytes.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (status != Status::Ok) bytes.clear();
    return status;
}

}  // namespace carvisk::platform
