// One mapping from Win32 error codes to Status for every native Windows call.
#include "platform/win32/windows_api.h"

#include "platform/win32/native_services.h"

namespace carvisk::platform::native {

// Reduces the many Win32 error codes to the few Status values that callers branch on.
// StatusFromWin32Error holds the table, LastStatus feeds it the calling thread's last error, and
// LastFailureStatus refines that for a call already known to have failed. Later system calls can
// overwrite the last error, so ask for it straight after the failing call.
Status StatusFromWin32Error(std::uint32_t error) {
    switch (error) {
        case ERROR_SUCCESS: return Status::Ok;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_UNIT:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_MOD_NOT_FOUND: return Status::NotFound;
        case ERROR_NOT_READY:
        case ERROR_NO_MEDIA_IN_DRIVE: return Status::NotReady;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return Status::AccessDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
        case ERROR_DRIVE_LOCKED: return Status::InUse;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_HANDLE:
        case ERROR_NEGATIVE_SEEK: return Status::InvalidArgument;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
        case ERROR_CALL_NOT_IMPLEMENTED: return Status::NotSupported;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return Status::NoMemory;
        // Codes without a case, ERROR_DISK_FULL for one, become a general I/O error.
        default: return Status::IoError;
    }
}

Status LastStatus() { return StatusFromWin32Error(::GetLastError()); }

Status LastFailureStatus() {
    const Status status = LastStatus();
    // Code 0 maps to Ok, which would pass a failed call off as a success.
    return status == Status::Ok ? Status::IoError : status;
}

// A W function stops at the first NUL, so L"a\0b" would act on "a".
bool IsUsablePath(const std::wstring& path) { return !path.empty() && path.find(L'\0') == std::wstring::npos; }

}  // namespace carvisk::platform::native
