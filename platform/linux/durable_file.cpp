#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/linux/native_services.h"
#include "platform/platform.h"

namespace carvisk::platform {
namespace {

// The Status of a failed call, with the system's words for it where the caller wants them.
Status Failed(int error, std::string* reason) {
    if (reason != nullptr) *reason = std::generic_category().message(error);
    return native::StatusFromErrno(error);
}

Status Refused(const char* why, std::string* reason) {
    if (reason != nullptr) *reason = why;
    return Status::AccessDenied;
}

Status WriteAll(int fd, std::string_view bytes, std::string* reason) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(errno, reason);
        if (n == 0) return Failed(EIO, reason);
        done += static_cast<std::size_t>(n);
    }
    return Status::Ok;
}

// What is at a name instead of a regular file, for the refusal.
const char* KindInPlace(mode_t mode) {
    if (S_ISLNK(mode)) return "a link is in its place";
    if (S_ISFIFO(mode)) return "a FIFO is in its place, not a regular file";
    if (S_ISCHR(mode)) return "a character device is in its place, not a regular file";
    if (S_ISBLK(mode)) return "a block device is in its place, not a regular file";
    if (S_ISSOCK(mode)) return "a socket is in its place, not a regular file";
    if (S_ISDIR(mode)) return "a folder is in its place, not a regular file";
    return "not a regular file";
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

Status CheckOutputFile(const std::string& path, std::string* reason) {
    if (path.empty()) return Failed(ENOENT, reason);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) ? Status::Ok : Refused(KindInPlace(info.st_mode), reason);
    if (errno != ENOENT) return Failed(errno, reason);
    // Nothing at the name: the folder must be there to make it in.
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0) return Failed(errno, reason);
    return S_ISDIR(folder.st_mode) ? Status::Ok : Failed(ENOTDIR, reason);
}

Status WriteFileDurably(const std::string& path, std::string_view bytes, bool othersMayRead, std::string* reason) {
    // The rename below replaces whatever is at the name: only a regular file may be there.
    if (const Status usable = CheckOutputFile(path, reason); usable != Status::Ok) return usable;
    // mkostemp creates with O_EXCL and mode 0600 under a random name.
    const std::string pattern = path + ".tmpXXXXXX";
    std::vector<char> templateName(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
    const int fd = ::mkostemp(templateName.data(), O_CLOEXEC);
    if (fd < 0) return Failed(errno, reason);
    const std::string temporary(templateName.data());
    Status status = WriteAll(fd, bytes, reason);
    if (status == Status::Ok && othersMayRead && ::fchmod(fd, 0644) != 0) status = Failed(errno, reason);
    if (status == Status::Ok && ::fsync(fd) != 0) status = Failed(errno, reason);
    ::close(fd);
    if (status == Status::Ok && ::rename(temporary.c_str(), path.c_str()) != 0) status = Failed(errno, reason);
    if (status != Status::Ok) {
        ::unlink(temporary.c_str());
        return status;
    }
    // The rename itself lives in the folder: sync it so the new name survives a power loss.
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Failed(errno, reason);
    const int synced = ::fsync(dir);
    const int error = errno;
    ::close(dir);
    return synced == 0 ? Status::Ok : Failed(error, reason);
}

Status AppendToFile(const std::string& path, std::string_view bytes, std::string* reason) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd;
    bool made = false;
    do {
        fd = ::open(path.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
            made = fd >= 0;
        }
    } while (fd < 0 && (errno == EINTR || errno == EEXIST));
    if (fd < 0) return errno == ELOOP ? Refused("a link is in its place", reason) : Failed(errno, reason);
    // A FIFO or device node planted at the name is not a history file.
    struct stat info {};
    Status status = ::fstat(fd, &info) != 0  ? Failed(errno, reason)
                    : !S_ISREG(info.st_mode) ? Refused(KindInPlace(info.st_mode), reason)
                                             : Status::Ok;
    if (status == Status::Ok) {
        status = WriteAll(fd, bytes, reason);
        // A full disk must not leave half a line, nor an empty file this call made: the file stays
        // as it was.
        if (status != Status::Ok) {
            if (made) {
                ::unlink(path.c_str());
            } else if (::ftruncate(fd, info.st_size) != 0 && reason != nullptr) {
                *reason += "; the file could not be cut back to its size before";
            }
        }
    }
    ::close(fd);
    return status;
}

Status MakePrivateFolders(const std::string& path, std::string* reason) {
    if (path.empty()) return Failed(ENOENT, reason);
    // Every folder from the top down; the folders above the last may be links (a home on another
    // disk), the last one may not.
    std::size_t end = 0;
    while (end != std::string::npos) {
        end = path.find('/', end + 1);
        const std::string folder = path.substr(0, end);
        const bool last = end == std::string::npos || path.find_first_not_of('/', end) == std::string::npos;
        if (folder.empty() || folder.back() == '/') continue;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Failed(errno, reason);
        struct stat info {};
        const int looked = last ? ::lstat(folder.c_str(), &info) : ::stat(folder.c_str(), &info);
        if (looked != 0) return Failed(errno, reason);
        if (last && S_ISLNK(info.st_mode)) return Refused("a link is in its place", reason);
        if (!S_ISDIR(info.st_mode)) return Failed(ENOTDIR, reason);
        if (last) break;
    }
    return Status::Ok;
}

}  // namespace carvisk::platform
