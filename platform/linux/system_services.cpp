// Time, paths, page memory and shared libraries on Linux.
#include <dlfcn.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/native_services.h"

namespace carvisk::platform {

// Counts on the monotonic clock, so setting the wall clock does not move it: 5 s and 250000000 ns
// give 5250. The wrap comes after about 49.7 days, so compare two ticks by unsigned 32-bit
// subtraction, not by size.
std::uint32_t TickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);  // wraps at 2^32 like GetTickCount
}

void SleepMs(std::uint32_t milliseconds) {
    // 1500 ms becomes 1 s and 500000000 ns; nanosleep rejects a nanosecond part of a full second
    // or more.
    timespec left{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    // A signal cuts the sleep short and leaves the remaining time in `left`, so the next round
    // sleeps only the rest.
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

LocalTime CurrentLocalTime() {
    const time_t now = ::time(nullptr);
    tm parts{};
    ::localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::wstring ExecutableFolder() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and cuts long targets silently, so a completely filled buffer is
    // taken as a cut path.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/opt/app/tool" gives "/opt/app", and "/tool" gives "/".
    path.resize(slash == 0 ? 1 : slash);  // the root folder keeps its only separator
    return SystemTextToUtf16(path);
}

wchar_t PathSeparator() { return L'/'; }

// An unset, empty or relative XDG variable falls back to a folder under HOME; without a usable
// HOME either, the path stays empty.
std::wstring UserFolderPath(UserFolder kind) {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        // The base directory rules ignore relative paths.
        return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
    };
    const std::string home = variable("HOME");
    std::string path;
    switch (kind) {
        case UserFolder::Config:
            path = variable("XDG_CONFIG_HOME");
            if (path.empty() && !home.empty()) path = home + "/.config";
            break;
        case UserFolder::State:
            path = variable("XDG_STATE_HOME");
            if (path.empty() && !home.empty()) path = home + "/.local/state";
            break;
        case UserFolder::Home:
            path = home;
            break;
    }
    return SystemTextToUtf16(path);
}

namespace {

// Raised above the user who started it: set-user-ID or set-group-ID, file capabilities (the kernel
// marks those AT_SECURE), or capabilities a non-root process was handed (ambient ones).
bool RaisedPrivileges() {
    // Comes before the root check, so a set-user-ID root program counts as raised while one
    // started by root does not.
    if (::getauxval(AT_SECURE) != 0 || ::geteuid() != ::getuid() || ::getegid() != ::getgid()) return true;
    if (::geteuid() == 0) return false;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The mask is hexadecimal text after the 7 characters of "CapEff:"; anything other than
        // zeros and blanks there means at least one capability is held.
        if (line.rfind("CapEff:", 0) == 0) return line.find_first_not_of("0\t ", 7) != std::string::npos;
    }
    return true;  // cannot tell: assume raised
}

}  // namespace

// A refused and an unset variable both give nullopt; one set to nothing gives an empty string.
std::optional<std::string> TrustedEnvironment(const char* name) {
    if (RaisedPrivileges()) return std::nullopt;
    const char* value = ::secure_getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool FolderIsWritable(const std::wstring& folder) {
    const std::string path = Utf16ToSystemText(folder);
    // access judges by the real user and group IDs, not the effective ones.
    return !path.empty() && ::access(path.c_str(), W_OK) == 0;
}

std::wstring DeviceAccessAdvice() { return L"add the user to group disk or install the udev rule"; }

// The pages come zeroed and page-aligned. Zero bytes gives null up front, as mmap rejects an empty
// mapping.
void* AllocatePages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

// `bytes` must be the size given to AllocatePages, since munmap releases only the range it is
// told.
void FreePages(void* pages, std::size_t bytes) {
    if (pages != nullptr) ::munmap(pages, bytes);
}

namespace {

// Owns one dlopen reference, and copying is barred because a second dlclose would drop it twice.
// Pointers from Symbol must not be used once this object is gone.
class LinuxLibrary final : public DynamicLibrary {
public:
    explicit LinuxLibrary(void* handle) : handle_(handle) {}
    ~LinuxLibrary() override { ::dlclose(handle_); }
    LinuxLibrary(const LinuxLibrary&) = delete;
    LinuxLibrary& operator=(const LinuxLibrary&) = delete;
    void* Symbol(const char* name) override { return ::dlsym(handle_, name); }

private:
    void* handle_;
};

}  // namespace

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::wstring& path, std::string& error) {
    const std::string native = native::PathToNative(path);
    if (native.empty()) {
        error = "invalid library path";
        return nullptr;
    }
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
    // library's symbols from resolving those of libraries loaded afterwards.
    void* handle = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears its message when read, so it is called once and kept.
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : "cannot load " + native;
        return nullptr;
    }
    error.clear();
    return std::make_unique<LinuxLibrary>(handle);
}

}  // namespace carvisk::platform
