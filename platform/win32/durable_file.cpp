#include <string>
#include <system_error>

#include "platform/platform.h"
#include "platform/win32/native_services.h"
#include "platform/win32/windows_api.h"

namespace carvisk::platform {
namespace {

// The Status of a failed call, with the system's words for it where the caller wants them.
Status Failed(DWORD error, std::string* reason) {
    if (reason != nullptr) *reason = std::system_category().message(static_cast<int>(error));
    return native::StatusFromWin32Error(error);
}

Status Refused(const char* why, std::string* reason) {
    if (reason != nullptr) *reason = why;
    return Status::AccessDenied;
}

}  // namespace

Status CheckOutputFile(const std::string& path, std::string* reason) {
    const std::wstring target = SystemTextToUtf16(path);
    if (target.empty() || !native::IsUsablePath(target)) return Failed(ERROR_INVALID_NAME, reason);
    // The name itself is opened, without access to its data: a link there is seen, not followed.
    HANDLE file = ::CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? Status::Ok : Failed(error, reason);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!disk) return Refused("a device is in its place, not a regular file", reason);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Refused("a link is in its place", reason);
    }
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Refused("a folder is in its place, not a regular file", reason);
    }
    return Status::Ok;
}

// The folder's permissions decide who may read on Windows: `othersMayRead` changes nothing here.
Status WriteFileDurably(const std::string& path, std::string_view bytes, bool /*othersMayRead*/, std::string* reason) {
    const std::wstring target = SystemTextToUtf16(path);
    const std::wstring temporary = target + L".tmp" + std::to_wstring(::GetCurrentProcessId());
    if (target.empty() || !native::IsUsablePath(target)) return Failed(ERROR_INVALID_NAME, reason);
    // The move below replaces whatever is at the name: only a regular file may be there.
    if (const Status usable = CheckOutputFile(path, reason); usable != Status::Ok) return usable;
    // A new file only, and a reparse point (link, junction) planted at the name is never followed.
    HANDLE file =
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed(::GetLastError(), reason);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x10000000u ? 0x10000000u : bytes.size() - done);
        ok = ::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) != 0 && written != 0;
        done += written;
    }
    ok = ok && ::FlushFileBuffers(file) != 0;
    const DWORD error = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    if (!ok) {
        ::DeleteFileW(temporary.c_str());
        return Failed(error, reason);
    }
    if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD moveError = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return Failed(moveError, reason);
    }
    return Status::Ok;
}

Status AppendToFile(const std::string& path, std::string_view bytes, std::string* reason) {
    const std::wstring target = SystemTextToUtf16(path);
    if (target.empty() || !native::IsUsablePath(target)) return Failed(ERROR_INVALID_NAME, reason);
    HANDLE file = ::CreateFileW(target.c_str(), FILE_APPEND_DATA | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Failed(::GetLastError(), reason);
    const bool made = ::GetLastError() != ERROR_ALREADY_EXISTS;
    // The name itself is opened: a link or junction there is refused, not followed.
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = ::GetFileInformationByHandle(file, &info) != 0 &&
              (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!ok) {
        ::CloseHandle(file);
        return Refused("a link or folder is in its place", reason);
    }
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x10000000u ? 0x10000000u : bytes.size() - done);
        ok = ::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) != 0 && written != 0;
        done += written;
    }
    const DWORD error = ok ? 0 : ::GetLastError();
    // A full disk must not leave half a line, nor an empty file this call made: the file stays as it was.
    if (!ok) {
        LARGE_INTEGER size{};
        size.HighPart = static_cast<LONG>(info.nFileSizeHigh);
        size.LowPart = info.nFileSizeLow;
        if (::SetFilePointerEx(file, size, nullptr, FILE_BEGIN)) ::SetEndOfFile(file);
    }
    ::CloseHandle(file);
    if (!ok && made) ::DeleteFileW(target.c_str());
    return ok ? Status::Ok : Failed(error, reason);
}

// Folders made here inherit the parent's access list, which on a user's own folders is the user's.
Status MakePrivateFolders(const std::string& path, std::string* reason) {
    const std::wstring target = SystemTextToUtf16(path);
    if (target.empty() || !native::IsUsablePath(target)) return Failed(ERROR_INVALID_NAME, reason);
    std::size_t end = 0;
    while (end != std::wstring::npos) {
        end = target.find_first_of(L"/\\", end + 1);
        const std::wstring folder = target.substr(0, end);
        const bool last = end == std::wstring::npos || target.find_first_not_of(L"/\\", end) == std::wstring::npos;
        // "C:" and "\\server\share" name no folder to make.
        if (folder.empty() || folder.back() == L'/' || folder.back() == L'\\' || folder.back() == L':') continue;
        if (::CreateDirectoryW(folder.c_str(), nullptr) == 0 && ::GetLastError() != ERROR_ALREADY_EXISTS &&
            ::GetLastError() != ERROR_ACCESS_DENIED) {
            return Failed(::GetLastError(), reason);
        }
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(::GetLastError(), reason);
        if (last && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Refused("a link is in its place", reason);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Failed(ERROR_DIRECTORY, reason);
        if (last) break;
    }
    return Status::Ok;
}

}  // namespace carvisk::platform
