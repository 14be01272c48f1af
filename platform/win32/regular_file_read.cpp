// Reading back a file the program wrote before (metrics, history, journal): a plain file on a disk
// only, and never more than its caller can hold.
#include <string>
#include <system_error>

#include "platform/platform.h"
#include "platform/win32/native_services.h"
#include "platform/win32/windows_api.h"

namespace carvisk::platform {

// Loads a whole file into memory and delivers either all of its bytes or none. The path is
// converted to UTF-16 and opened, the handle is checked for type and size, and chunks are appended
// until the end. The first failure is kept in status, which skips the reading and still leads to
// the single CloseHandle; reason, when given, is filled only on failure.
Status ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, std::string* reason) {
    bytes.clear();
    const auto failed = [reason](DWORD error) {
        if (reason != nullptr) *reason = std::system_category().message(static_cast<int>(error));
        return native::StatusFromWin32Error(error);
    };
    const std::wstring source = SystemTextToUtf16(path);
    // An empty source means an empty path or text that could not be converted.
    if (source.empty() || !native::IsUsablePath(source)) return failed(ERROR_INVALID_NAME);
    HANDLE file = ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed(::GetLastError());
    Status status = Status::Ok;
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        if (reason != nullptr) *reason = "not a regular file";
        status = Status::AccessDenied;
    } else if (!::GetFileSizeEx(file, &size)) {
        status = failed(::GetLastError());
    } else if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
        if (reason != nullptr) *reason = "larger than " + std::to_string(maxBytes) + " bytes";
        status = Status::NoMemory;
    }
    char chunk[65536];
    while (status == Status::Ok) {
        DWORD got = 0;
        if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            status = failed(::GetLastError());
        } else if (got == 0) {
            // A successful read of zero bytes marks the end of the file.
            break;
        } else if (bytes.size() + got > maxBytes) {
            // The file may have grown since its size was checked. With maxBytes at 100000, a chunk
            // of 65536 fits, but 40000 more would make 105536 and is refused.
            if (reason != nullptr) *reason = "larger than " + std::to_string(maxBytes) + " bytes";
            status = Status::NoMemory;
        } else {
            bytes.append(chunk, got);
        }
    }
    ::CloseHandle(file);
    // Drops chunks read before a later one failed.
    if (status != Status::Ok) bytes.clear();
    return status;
}

}  // namespace carvisk::platform
