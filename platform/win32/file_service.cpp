// Local files through CreateFileW, ReadFile, WriteFile, GetFileSizeEx and SetFilePointerEx.
#include "platform/win32/native_services.h"
#include "platform/win32/windows_api.h"

namespace carvisk::platform::native {
namespace {

// Opens, reads, writes and deletes local files through Win32 handles and reports outcomes as
// Status values. Open translates the portable access, share and disposition values and hands out a
// File only once the opened handle proves to be a plain file on a disk. That File then owns the
// handle, and its Read, Write and Seek all work from the one file position the handle carries. The
// service keeps no state, and its path methods turn down unusable paths before any system call.
class WindowsFile final : public File {
public:
    // Takes ownership of a handle that must be open and valid; the destructor closes it
    // unconditionally.
    explicit WindowsFile(HANDLE handle) : handle_(handle) {}
    ~WindowsFile() override { ::CloseHandle(handle_); }
    // A copy would close the same handle a second time.
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    Status Read(void* buffer, std::uint32_t n, std::uint32_t& done) override {
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with no bytes, so a caller sees Ok with done at
        // 0.
        const BOOL ok = ::ReadFile(handle_, buffer, n, &got, nullptr);
        done = got;
        return ok ? Status::Ok : LastStatus();
    }

    Status Write(const void* buffer, std::uint32_t n, std::uint32_t& done) override {
        DWORD put = 0;
        const BOOL ok = ::WriteFile(handle_, buffer, n, &put, nullptr);
        // Set on failure as well, so done never keeps a value from an earlier call.
        done = put;
        return ok ? Status::Ok : LastStatus();
    }

    Status Size(std::uint64_t& size) override {
        LARGE_INTEGER value{};
        // On failure size keeps whatever the caller had in it.
        if (!::GetFileSizeEx(handle_, &value)) return LastStatus();
        size = static_cast<std::uint64_t>(value.QuadPart);
        return Status::Ok;
    }

    Status Seek(std::int64_t distance, SeekOrigin origin) override {
        LARGE_INTEGER value{};
        // The distance is signed: -512 from the end lands 512 bytes before it. A target before the
        // start of the file fails with ERROR_NEGATIVE_SEEK, which becomes InvalidArgument.
        value.QuadPart = distance;
        const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                             : origin == SeekOrigin::Current ? FILE_CURRENT
                                                             : FILE_END;
        return ::SetFilePointerEx(handle_, value, nullptr, method) ? Status::Ok : LastStatus();
    }

    Status FileSystemId(std::uint64_t& id) override {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle_, &info)) return LastStatus();
        // The 32-bit volume serial number, the same source FileSystemIdOf uses, so the two results
        // can be compared.
        id = info.dwVolumeSerialNumber;
        return Status::Ok;
    }

private:
    HANDLE handle_;
};

class WindowsFileService final : public FileService {
public:
    Status Open(const std::wstring& path, std::uint32_t access, Disposition disposition, std::uint32_t flags,
                std::uint32_t share, std::unique_ptr<File>& out) override {
        // Closes a file the caller still held in out before the new open, and leaves out null on
        // every failure path.
        out.reset();
        if (!IsUsablePath(path)) return Status::InvalidArgument;
        DWORD desired = 0;
        if (access & kAccessRead) desired |= GENERIC_READ;
        if (access & kAccessWrite) desired |= GENERIC_WRITE;
        // With no share bits set, the mode stays 0 and nobody else can open the file meanwhile.
        DWORD shareMode = 0;
        if (share & kShareRead) shareMode |= FILE_SHARE_READ;
        if (share & kShareWrite) shareMode |= FILE_SHARE_WRITE;
        if (share & kShareDelete) shareMode |= FILE_SHARE_DELETE;
        // Without buffering, Windows expects file offsets, lengths and buffer addresses aligned to
        // the sector size.
        DWORD attributes = (flags & kFlagNoBuffering) ? FILE_FLAG_NO_BUFFERING : FILE_ATTRIBUTE_NORMAL;
        // A file written to is the one at the name: a reparse point (a link or junction) there is opened
        // itself and refused below, never followed to its target. CreateAlways empties the file only
        // once it is known to be a plain file on a disk.
        if (access & kAccessWrite) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
        // OPEN_ALWAYS creates a missing file but leaves an existing one's contents alone until the
        // check below has passed.
        const DWORD creation = disposition == Disposition::CreateAlways ? OPEN_ALWAYS
                               : disposition == Disposition::CreateNew  ? CREATE_NEW
                                                                        : OPEN_EXISTING;
        HANDLE handle = ::CreateFileW(path.c_str(), desired, shareMode, nullptr, creation, attributes, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return LastStatus();
        BY_HANDLE_FILE_INFORMATION info{};
        // The type check turns away pipes and console devices. For a read-only open a link has
        // been followed, so the attributes are those of its target.
        const bool plainFile = ::GetFileType(handle) == FILE_TYPE_DISK &&
                               ::GetFileInformationByHandle(handle, &info) != 0 &&
                               (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
        // The order matters: SetEndOfFile runs only after plainFile holds. It cuts at the file
        // position, which is 0 on a new handle, and it needs write access, so CreateAlways without
        // kAccessWrite ends in AccessDenied.
        if (!plainFile || (disposition == Disposition::CreateAlways && !::SetEndOfFile(handle))) {
            ::CloseHandle(handle);
            return Status::AccessDenied;
        }
        out = std::make_unique<WindowsFile>(handle);
        return Status::Ok;
    }

    Status Delete(const std::wstring& path) override {
        if (!IsUsablePath(path)) return Status::InvalidArgument;
        return ::DeleteFileW(path.c_str()) ? Status::Ok : LastStatus();
    }

    bool Exists(const std::wstring& path) override {
        // True for folders as well as files; a failed query of the attributes counts as absent.
        return IsUsablePath(path) && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    Status FileSystemIdOf(const std::wstring& path, std::uint64_t& id) override {
        id = 0;
        if (!IsUsablePath(path)) return Status::InvalidArgument;
        // Backup semantics open folders too; no access to the data is asked for.
        HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return LastStatus();
        BY_HANDLE_FILE_INFORMATION info{};
        const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
        // Taken before CloseHandle, which could replace the last error.
        const Status status = known ? Status::Ok : LastStatus();
        ::CloseHandle(handle);
        if (known) id = info.dwVolumeSerialNumber;
        return status;
    }

    // A folder that is already there counts as made: callers want it to exist, not to be new.
    Status MakeFolder(const std::wstring& path) override {
        if (!IsUsablePath(path)) return Status::InvalidArgument;
        if (::CreateDirectoryW(path.c_str(), nullptr)) return Status::Ok;
        // Saved now, because the attribute query below may change the last error.
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS) {
            // The same error is given when a plain file has the name, so only a real folder counts
            // as success.
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Status::Ok;
            return Status::InvalidArgument;
        }
        return StatusFromWin32Error(error);
    }
};

}  // namespace

std::unique_ptr<FileService> MakeFileService() { return std::make_unique<WindowsFileService>(); }

}  // namespace carvisk::platform::native
