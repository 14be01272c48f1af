#include <string>

#include "platform/platform.h"
#include "platform/win32/native_services.h"
#include "platform/win32/windows_api.h"

namespace carvisk::platform {

// The folder's permissions decide who may read on Windows: `othersMayRead` changes nothing here.
Status WriteFileDurably(const std::string& path, std::string_view bytes, bool /*othersMayRead*/) {
    const std::wstring target = NarrowToUtf16(path);
    const std::wstring temporary = target + L".tmp" + std::to_wstring(::GetCurrentProcessId());
    if (target.empty() || !native::IsUsablePath(target)) return Status::InvalidArgument;
    // A new file only, and a reparse point (link, junction) planted at the name is never followed.
    HANDLE file =
        ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return native::StatusFromWin32Error(::GetLastError());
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
        return native::StatusFromWin32Error(error);
    }
    if (::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        const DWORD moveError = ::GetLastError();
        ::DeleteFileW(temporary.c_str());
        return native::StatusFromWin32Error(moveError);
    }
    return Status::Ok;
}

Status AppendToFile(const std::string& path, std::string_view bytes) {
    const std::wstring target = NarrowToUtf16(path);
    if (target.empty() || !native::IsUsablePath(target)) return Status::InvalidArgument;
    HANDLE file = ::CreateFileW(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return native::StatusFromWin32Error(::GetLastError());
    // The name itself is opened: a link or junction there is refused, not followed.
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = ::GetFileInformationByHandle(file, &info) != 0 &&
              (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!ok) {
        ::CloseHandle(file);
        return Status::AccessDenied;
    }
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x10000000u ? 0x10000000u : bytes.size() - done);
        ok = ::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) != 0 && written != 0;
        done += written;
    }
    const DWORD error = ok ? 0 : ::GetLastError();
    ::CloseHandle(file);
    return ok ? Status::Ok : native::StatusFromWin32Error(error);
}

}  // namespace carvisk::platform
