/*
 * Keeps one file open for reading and writing as a whole, with an exclusive lock that cooperating
 * processes can take around it; Windows and POSIX each have their own implementation. A failed
 * open is remembered in the handle, and the other methods then return false or no bytes. ReadAll
 * and WriteAll do not lock, so a caller that reads, changes and writes back must hold the lock
 * across all three steps.
 */
#include "sim/shared_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace carvisk::sim {

#ifdef _WIN32

// The share flags let others open the same file meanwhile, and OPEN_ALWAYS creates a missing file
// but keeps existing contents.
SharedFile::SharedFile(const std::string& path)
    : handle_(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

SharedFile::~SharedFile() {
    if (IsOpen()) ::CloseHandle(handle_);
}

bool SharedFile::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

namespace {
// Locks only the byte at offset 0, which is enough because each holder asks for that same byte. It
// works on an empty file too, as Windows allows locking past the end.
bool LockRange(void* handle, DWORD flags) {
    OVERLAPPED at{};
    return ::LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}
}  // namespace

bool SharedFile::Lock() { return IsOpen() && LockRange(handle_, LOCKFILE_EXCLUSIVE_LOCK); }
bool SharedFile::TryLock() {
    return IsOpen() && LockRange(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
}
void SharedFile::Unlock() {
    if (!IsOpen()) return;
    // The range must match the one LockRange took: offset 0, one byte.
    OVERLAPPED at{};
    ::UnlockFileEx(handle_, 0, 1, 0, &at);
}

std::vector<std::uint8_t> SharedFile::ReadAll() {
    std::vector<std::uint8_t> bytes;
    LARGE_INTEGER size{};
    // More than 1 MiB gives an empty result, just as a failure or an empty file does.
    if (!IsOpen() || !::GetFileSizeEx(handle_, &size) || size.QuadPart > (1 << 20)) return bytes;
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    LARGE_INTEGER zero{};
    DWORD done = 0;
    // The handle keeps its position between calls, so each read has to rewind first.
    if (!::SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN) ||
        !::ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr)) {
        return {};
    }
    bytes.resize(done);
    return bytes;
}

bool SharedFile::WriteAll(const std::vector<std::uint8_t>& bytes) {
    LARGE_INTEGER zero{};
    DWORD done = 0;
    // The order matters: SetEndOfFile cuts at the position the write left. Writing 40 bytes over
    // 100 leaves 40, with no old tail.
    return IsOpen() && ::SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN) &&
           ::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size() && ::SetEndOfFile(handle_);
}

#else

// O_CLOEXEC keeps the descriptor, and with it a held lock, from passing into a program started by
// exec.
SharedFile::SharedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {}

SharedFile::~SharedFile() {
    if (IsOpen()) ::close(fd_);
}

bool SharedFile::IsOpen() const { return fd_ >= 0; }
// The lock belongs to this open of the file, so two objects on one path exclude each other even
// within a process.
bool SharedFile::Lock() { return IsOpen() && ::flock(fd_, LOCK_EX) == 0; }
bool SharedFile::TryLock() { return IsOpen() && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
void SharedFile::Unlock() {
    if (IsOpen()) ::flock(fd_, LOCK_UN);
}

std::vector<std::uint8_t> SharedFile::ReadAll() {
    struct stat st {};
    if (!IsOpen() || ::fstat(fd_, &st) != 0 || st.st_size > (1 << 20)) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), 0);
    // An error gives -1 and becomes an empty result; a short read keeps just the bytes that
    // arrived.
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool SharedFile::WriteAll(const std::vector<std::uint8_t>& bytes) {
    if (!IsOpen()) return false;
    const ssize_t put = ::pwrite(fd_, bytes.data(), bytes.size(), 0);
    // The file is cut to its new length only after a complete write.
    return put == static_cast<ssize_t>(bytes.size()) && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) == 0;
}

#endif

}  // namespace carvisk::sim
