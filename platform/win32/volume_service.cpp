// Drives on Windows are drive letters; a drive's volume is opened as \\.\E: and takes SCSI commands
// through IOCTL_SCSI_PASS_THROUGH_DIRECT with the area the pure encoder lays out.
#include "platform/win32/volume_service.h"

#include "platform/win32/windows_api.h"
// clang-format off
#include <winioctl.h>
#include <ntddscsi.h>
// clang-format on

#include <cstddef>
#include <cstring>

#include "platform/scsi_pass_through_area.h"
#include "platform/win32/native_services.h"

namespace carvisk::platform::native {
namespace {

// The encoder's layout for this target must be the system's own structure.
constexpr ScsiPassThroughLayout kLayout = ScsiPassThroughLayoutFor(sizeof(void*));
// A difference in size or offset would make the driver take fields from the wrong bytes. These
// checks stop the build instead, for 32-bit and 64-bit targets alike, since the layout follows the
// pointer size.
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == kLayout.structureSize);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == kLayout.dataBufferOffset);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == kLayout.senseInfoOffsetField);
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == kLayout.cdbOffset);
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x4D014);

// The drive letter of "\\.\X:" (upper case), or 0 when the path is not of that form.
wchar_t LetterOfVolumePath(const std::wstring& path) {
    // Six characters are the four of the prefix, the letter and the colon. "\\.\E:\" has seven and
    // is refused: the trailing backslash names the root folder, not the volume.
    if (path.size() != 6 || path.compare(0, 4, L"\\\\.\\") != 0 || path[5] != L':') return 0;
    const wchar_t letter = path[4];
    // Folded to upper case so that letters can be compared directly: 'e' becomes 'E'.
    if (letter >= L'a' && letter <= L'z') return static_cast<wchar_t>(letter - L'a' + L'A');
    return letter >= L'A' && letter <= L'Z' ? letter : 0;
}

// Finds the drive letter of the Windows system folder, in upper case to match LetterOfVolumePath,
// or 0 when it cannot be told.
wchar_t SystemLetter() {
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    // A result above MAX_PATH is the size needed, with no path delivered; a second character other
    // than a colon means the path does not start with a drive letter.
    if (n < 2 || n > MAX_PATH || folder[1] != L':') return 0;
    const wchar_t letter = folder[0];
    return letter >= L'a' && letter <= L'z' ? static_cast<wchar_t>(letter - L'a' + L'A') : letter;
}

// Disk numbers a volume spans; empty when the system will not say.
std::vector<DWORD> DisksOfVolume(wchar_t letter) {
    std::vector<DWORD> disks;
    const std::wstring path = std::wstring(L"\\\\.\\") + letter + L":";
    // No read or write access is asked for: this only queries the volume.
    HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return disks;
    // VOLUME_DISK_EXTENTS already contains one extent, so 15 more make room for 16, the same bound
    // the loop below keeps. The alignment suits the 64-bit fields read through the cast.
    alignas(8) unsigned char buffer[sizeof(VOLUME_DISK_EXTENTS) + 15 * sizeof(DISK_EXTENT)] = {};
    DWORD returned = 0;
    if (::DeviceIoControl(h, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer, sizeof buffer, &returned,
                          nullptr)) {
        const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer);
        for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < 16; ++i) {
            disks.push_back(extents->Extents[i].DiskNumber);
        }
    }
    ::CloseHandle(h);
    return disks;
}

// An open volume that owns its handle. A lock taken through Lock belongs to that handle, so
// destroying the object also ends the lock.
class WindowsVolume final : public Volume {
public:
    explicit WindowsVolume(HANDLE handle) : handle_(handle) {}
    ~WindowsVolume() override { ::CloseHandle(handle_); }

    Status SendScsi(ScsiRequest& request) override {
        // Cleared first, so a request used a second time does not keep an old true when the call
        // fails.
        request.delivered = false;
        // The area carries the address of request.buffer, not its contents, so the buffer must
        // stay valid until DeviceIoControl returns. The same area then receives the answer that is
        // decoded below.
        alignas(8) ScsiPassThroughArea area =
            EncodeScsiPassThroughDirect(request, reinterpret_cast<std::uintptr_t>(request.buffer), sizeof(void*));
        DWORD returned = 0;
        if (!::DeviceIoControl(handle_, IOCTL_SCSI_PASS_THROUGH_DIRECT, area.data(), area.size(), area.data(),
                               area.size(), &returned, nullptr)) {
            return LastFailureStatus();
        }
        DecodeScsiPassThroughDirect(area, sizeof(void*), request);
        // Says that the pass-through call completed, not that the device accepted the command: a
        // command answered with a SCSI error gets here too.
        request.delivered = true;
        return Status::Ok;
    }
    // Locked, the volume is also dismounted: the file system lets go of the card and reads it afresh
    // once unlocked, so nothing it cached is written over a command sector. The lock is the claim; a
    // file system that will not dismount keeps it locked all the same.
    Status Lock() override {
        // Windows refuses the lock while files on the volume are open elsewhere; the dismount is
        // then not attempted.
        const Status status = Control(FSCTL_LOCK_VOLUME);
        if (status == Status::Ok) Control(FSCTL_DISMOUNT_VOLUME);
        return status;
    }
    Status Unlock() override { return Control(FSCTL_UNLOCK_VOLUME); }
    // Ok means mounted; a volume that is not mounted comes back as an error status.
    Status IsMounted() override { return Control(FSCTL_IS_VOLUME_MOUNTED); }

private:
    // Sends a control code that carries no data either way; Lock, Unlock and IsMounted differ only
    // in the code they pass.
    Status Control(DWORD code) {
        DWORD returned = 0;
        if (::DeviceIoControl(handle_, code, nullptr, 0, nullptr, 0, &returned, nullptr)) return Status::Ok;
        const Status status = LastStatus();
        // A failed request must not read as Ok merely because no error code was left behind.
        return status == Status::Ok ? Status::IoError : status;
    }

    HANDLE handle_;
};

class WindowsVolumeService final : public VolumeService {
public:
    // Turns "E:" into "\\.\E:", the form LetterOfVolumePath accepts.
    std::wstring VolumePath(const std::wstring& driveName) override { return L"\\\\.\\" + driveName; }
    std::wstring RootFolder(const std::wstring& driveName) override { return driveName + L"\\"; }

    Status OpenVolume(const std::wstring& volumePath, std::unique_ptr<Volume>& out) override {
        // Both checks come before CreateFileW, so a refused path never gets a handle with write
        // access. The caller's out is assigned only on success.
        if (LetterOfVolumePath(volumePath) == 0) return Status::InvalidArgument;
        if (HoldsRunningSystem(volumePath)) return Status::AccessDenied;
        // Sharing for writing is needed to open a volume that the system itself has in use. Raw
        // access usually takes administrator rights, and without them the result is AccessDenied.
        HANDLE h = ::CreateFileW(volumePath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const Status status = LastStatus();
            return status == Status::Ok ? Status::IoError : status;
        }
        out = std::make_unique<WindowsVolume>(h);
        return Status::Ok;
    }

    // Compares drive letters first, then the physical disks behind them. OpenVolume depends on the
    // answer to keep raw commands away from the system's disk.
    bool HoldsRunningSystem(const std::wstring& volumePath) override {
        const wchar_t letter = LetterOfVolumePath(volumePath);
        const wchar_t system = SystemLetter();
        if (letter == 0 || system == 0) return false;
        if (letter == system) return true;
        // Another partition of the system's disk is just as dangerous: block 0 is the disk's.
        const std::vector<DWORD> systemDisks = DisksOfVolume(system);
        // A volume can span several disks, so one shared number is enough. With C: as the system
        // on disk 0, D: on disk 0 gives true and E: on disk 1 gives false.
        for (DWORD disk : DisksOfVolume(letter)) {
            for (DWORD systemDisk : systemDisks) {
                if (disk == systemDisk) return true;
            }
        }
        return false;
    }

    Status GetVolumeInformation(const std::wstring& driveName, VolumeInformation& out) override {
        if (!IsUsablePath(driveName)) return Status::InvalidArgument;
        // GetVolumeInformationW requires the trailing backslash on a root path.
        const std::wstring root = driveName + L"\\";
        wchar_t label[MAX_PATH + 1] = {};
        wchar_t fileSystem[MAX_PATH + 1] = {};
        DWORD serial = 0, component = 0, flags = 0;
        if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, &component, &flags, fileSystem,
                                     MAX_PATH + 1)) {
            // Returns before out is touched, so a failed query leaves the caller's values as they
            // were.
            return LastStatus();
        }
        out.label = label;
        out.fileSystemName = fileSystem;
        out.serialNumber = serial;
        out.maxComponentLength = component;
        out.fileSystemFlags = flags;
        return Status::Ok;
    }

    Status FileSystemId(const std::wstring& driveName, std::uint64_t& id) override {
        VolumeInformation info;
        const Status status = GetVolumeInformation(driveName, info);
        if (status != Status::Ok) return status;
        // The volume serial number again, so this id can be compared with those the file service
        // gives for files and folders.
        id = info.serialNumber;
        return Status::Ok;
    }

    Status GetFreeSpace(const std::wstring& driveName, FreeSpace& out) override {
        if (!IsUsablePath(driveName)) return Status::InvalidArgument;
        ULARGE_INTEGER caller{}, total{}, free{};
        if (!::GetDiskFreeSpaceExW(driveName.c_str(), &caller, &total, &free)) return LastStatus();
        // Can be smaller than totalFreeBytes when the user has a disk quota.
        out.freeBytesToCaller = caller.QuadPart;
        out.totalBytes = total.QuadPart;
        out.totalFreeBytes = free.QuadPart;
        return Status::Ok;
    }

    Status GetClusterGeometry(const std::wstring& driveName, ClusterGeometry& out) override {
        if (!IsUsablePath(driveName)) return Status::InvalidArgument;
        const std::wstring root = driveName + L"\\";
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        if (!::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters)) {
            return LastStatus();
        }
        // Bytes per cluster are the product of the first two values: 64 sectors of 512 bytes make
        // 32768.
        out = ClusterGeometry{sectorsPerCluster, bytesPerSector, freeClusters, totalClusters};
        return Status::Ok;
    }

    std::vector<DriveEntry> ListDrives() override {
        std::vector<DriveEntry> drives;
        // Bit 0 stands for A:, bit 1 for B: and so on, so a mask of 0x14 lists C: and E:. A failed
        // call returns 0 and gives an empty list.
        const DWORD mask = ::GetLogicalDrives();
        for (int i = 0; i < 26; ++i) {
            if ((mask & (1u << i)) == 0) continue;
            const std::wstring name = std::wstring(1, static_cast<wchar_t>(L'A' + i)) + L":";
            DriveType type = DriveType::Unknown;
            switch (::GetDriveTypeW((name + L"\\").c_str())) {
                case DRIVE_NO_ROOT_DIR:
                    type = DriveType::NoRootDir;
                    break;
                case DRIVE_REMOVABLE:
                    type = DriveType::Removable;
                    break;
                case DRIVE_FIXED:
                    type = DriveType::Fixed;
                    break;
                case DRIVE_REMOTE:
                    type = DriveType::Remote;
                    break;
                case DRIVE_CDROM:
                    type = DriveType::CdRom;
                    break;
                case DRIVE_RAMDISK:
                    type = DriveType::RamDisk;
                    break;
                // DRIVE_UNKNOWN and types without a case stay Unknown, and the drive is still
                // listed.
                default:
                    break;
            }
            DriveEntry entry;
            entry.name = name;
            entry.type = type;
            // No bus facts are asked for yet: a removable drive letter counts as a card slot.
            entry.sdMedia = type == DriveType::Removable;
            drives.push_back(std::move(entry));
        }
        return drives;
    }

    // Lock requests go out from Windows 7 (6.1) on only.
    bool VolumeLocksUnsupported() override {
        OSVERSIONINFOW version;
        std::memset(&version, 0, sizeof version);
        // GetVersionExW identifies the structure by this size and fails if it is not set
        // beforehand.
        version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // When the version cannot be read, locks count as supported.
        if (!::GetVersionExW(&version)) return false;
#pragma GCC diagnostic pop
        // 5.1 and 6.0 give true, 6.1 and 10.0 give false; the minor number matters only when the
        // major one is 6.
        return version.dwMajorVersion < 6 || (version.dwMajorVersion == 6 && version.dwMinorVersion == 0);
    }
};

}  // namespace

std::unique_ptr<VolumeService> MakeVolumeService() { return std::make_unique<WindowsVolumeService>(); }

// Takes over an already open handle: the returned Volume closes it, so the caller must not.
std::unique_ptr<Volume> AdoptVolumeHandle(void* handle) { return std::make_unique<WindowsVolume>(handle); }

}  // namespace carvisk::platform::native
