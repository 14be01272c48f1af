// The one seam between Carvisk and the operating system.
//
// Everything above platform/ is portable C++: it asks this header for files, volumes, SCSI requests,
// reader devices, time, text conversion and dynamic libraries. A backend implements the device and
// file parts (Backend); the system services below are free functions that always use the native OS.
//
// Backends: linux/ and win32/ (native), sim/ (the simulated world named by CARVISK_SIM). The backend
// is chosen once per process at first use of CurrentBackend().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scsi_request.h"
#include "platform/sd_command.h"

namespace carvisk::platform {

// Outcome of a system call, mapped once per backend from errno or GetLastError().
enum class Status {
    Ok,
    NotFound,         // no such file, volume or device
    NotReady,         // removable medium absent (ERROR_NOT_READY / ENOMEDIUM)
    AccessDenied,     // permission, or refused for safety (e.g. the system disk)
    InUse,            // sharing violation, lock held by someone else
    InvalidArgument,  // a name or parameter the backend will not accept
    IoError,          // the device or the transfer failed
    NotSupported,     // the backend cannot do this at all
    NoMemory,
};

const char* StatusName(Status status);

// ----------------------------------------------------------------------------------------------
// Files
// ----------------------------------------------------------------------------------------------

enum FileAccess : std::uint32_t { kAccessRead = 1u, kAccessWrite = 2u };
enum FileShare : std::uint32_t { kShareRead = 1u, kShareWrite = 2u, kShareDelete = 4u };
enum FileFlags : std::uint32_t {
    kFlagsNormal = 0u,
    // Bypass the system cache (FILE_FLAG_NO_BUFFERING / O_DIRECT). Buffers must come from
    // AllocatePages and lengths and offsets must be multiples of the volume's sector size.
    kFlagNoBuffering = 1u,
};
// CreateNew makes a file that did not exist and never goes through a link or reparse point at the
// name (O_CREAT|O_EXCL|O_NOFOLLOW; CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT): a name someone else
// planted makes it fail, so the write cannot land in another file.
// Every disposition opens regular files only: a FIFO, device node or folder at the name is refused
// (AccessDenied) without waiting on it, and a file opened for writing is never reached through a link
// at its name, so CreateAlways empties a file, never a link's target or a device.
enum class Disposition { OpenExisting, CreateAlways, CreateNew };
enum class SeekOrigin { Begin, Current, End };

// An open file. Destruction closes it.
class File {
public:
    virtual ~File() = default;
    // Transfers up to n bytes at the current position; `done` receives the byte count moved.
    virtual Status Read(void* buffer, std::uint32_t n, std::uint32_t& done) = 0;
    virtual Status Write(const void* buffer, std::uint32_t n, std::uint32_t& done) = 0;
    virtual Status Size(std::uint64_t& size) = 0;
    virtual Status Seek(std::int64_t distance, SeekOrigin origin) = 0;
    // The file system the open file lives on, comparable with VolumeService::FileSystemId (Linux:
    // st_dev; Windows: the volume serial number). A backend that cannot tell says NotSupported.
    virtual Status FileSystemId(std::uint64_t& id) {
        id = 0;
        return Status::NotSupported;
    }
};

class FileService {
public:
    virtual ~FileService() = default;
    // Paths are wide (UTF-16 code units in std::wstring on every platform).
    virtual Status Open(const std::wstring& path, std::uint32_t access, Disposition disposition, std::uint32_t flags,
                        std::uint32_t share, std::unique_ptr<File>& out) = 0;
    virtual Status Delete(const std::wstring& path) = 0;
    virtual bool Exists(const std::wstring& path) = 0;
    virtual Status MakeFolder(const std::wstring& path) = 0;
    // The file system the file or folder at `path` lives on, as File::FileSystemId reports it, so a
    // folder can be checked before anything is made in it. NotSupported where the backend cannot tell.
    virtual Status FileSystemIdOf(const std::wstring& path, std::uint64_t& id) {
        (void)path;
        id = 0;
        return Status::NotSupported;
    }
};

// ----------------------------------------------------------------------------------------------
// Volumes and SCSI
// ----------------------------------------------------------------------------------------------

// An opened volume (Windows: \\.\E:; Linux: the parent disk of a block device).
class Volume {
public:
    virtual ~Volume() = default;
    // Status::Ok exactly when the request was delivered; the SCSI status is in the request.
    virtual Status SendScsi(ScsiRequest& request) = 0;
    virtual Status Lock() = 0;       // FSCTL_LOCK_VOLUME / exclusive non-blocking flock
    virtual Status Unlock() = 0;     // FSCTL_UNLOCK_VOLUME / flock release
    virtual Status IsMounted() = 0;  // FSCTL_IS_VOLUME_MOUNTED: Ok when mounted
    // The medium refuses writes (a card's write-protect switch); false where the backend cannot tell.
    virtual bool WriteProtected() { return false; }
};

struct VolumeInformation {
    std::wstring label;
    std::wstring fileSystemName;
    std::uint32_t serialNumber = 0;
    std::uint32_t maxComponentLength = 0;
    std::uint32_t fileSystemFlags = 0;
};
inline constexpr std::uint32_t kFileReadOnlyVolume = 0x00080000u;  // FILE_READ_ONLY_VOLUME

struct FreeSpace {
    std::uint64_t freeBytesToCaller = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t totalFreeBytes = 0;
};

struct ClusterGeometry {  // GetDiskFreeSpaceW
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint32_t freeClusters = 0;
    std::uint32_t totalClusters = 0;
};

enum class DriveType { Unknown, NoRootDir, Removable, Fixed, Remote, CdRom, RamDisk };

struct DriveEntry {
    std::wstring name;  // "E:" on Windows and in simulated worlds; a block device path on Linux
    DriveType type = DriveType::Unknown;
    // What a backend knows beyond the name (left empty or 0 where it does not): a name that stays
    // with the device across reboots and re-plugging (Linux: the /dev/disk/by-id name), the whole
    // disk the drive lies on (Linux: /dev/sdb for /dev/sdb1; a drive is its own disk elsewhere), the
    // medium's size, and whether a medium is in the reader at all.
    std::wstring stableId;
    std::wstring diskName;
    std::uint64_t sizeBytes = 0;
    bool mediumPresent = true;
    // What an unattended reading of every card (`read --all`, the timer) goes by: the drive is an SD
    // card slot or card reader (not eMMC, not a USB stick); a file system of its disk is mounted where
    // the volume lock cannot hold it off (Linux, whose lock is an flock a mounted file system
    // ignores); the medium is write-protected.
    bool sdMedia = false;
    bool mountedUnguarded = false;
    bool readOnly = false;
    // The vendor reader the disk lies below, named as ReaderService::ListReaders names it (Linux: the
    // reader's disk while usb-storage holds it); empty otherwise. Its card is then read as this disk.
    std::wstring vendorReader;
};

// A vendor reader whose disk the system lists holds its card there: that card is offered and read as
// the disk (with a journal, and never through both roads at once), not through the reader. Reader
// names compare without regard to case, as the reader road compares them.
// Device paths and reader names compare without regard to ASCII case, as the systems compare them.
inline bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

inline bool ReaderListedAsDisk(const std::vector<DriveEntry>& drives, const std::wstring& reader) {
    for (const DriveEntry& d : drives) {
        if (!d.vendorReader.empty() && SameNameIgnoringCase(d.vendorReader, reader)) return true;
    }
    return false;
}

class VolumeService {
public:
    virtual ~VolumeService() = default;
    // The path a drive's volume is opened with ("\\.\E:" on Windows, the device path on Linux).
    virtual std::wstring VolumePath(const std::wstring& driveName) = 0;
    // The folder where files on the drive's mounted file system live, with a trailing separator
    // ("E:\" on Windows, the mount point plus "/" on Linux); empty when nothing is mounted.
    virtual std::wstring RootFolder(const std::wstring& driveName) = 0;
    // Opens the volume for sector commands, claimed for this process until it closes: the kernel's
    // exclusive claim on the whole disk (Linux), lock and dismount (Windows). InUse when another
    // program, a mount or the system uses the disk; InUseReason says what.
    virtual Status OpenVolume(const std::wstring& volumePath, std::unique_ptr<Volume>& out) = 0;
    // Why the calling thread's last OpenVolume answered InUse, where the backend can tell; else empty.
    virtual std::string InUseReason() { return {}; }
    virtual Status GetVolumeInformation(const std::wstring& driveName, VolumeInformation& out) = 0;
    virtual Status GetFreeSpace(const std::wstring& driveName, FreeSpace& out) = 0;
    virtual Status GetClusterGeometry(const std::wstring& driveName, ClusterGeometry& out) = 0;
    virtual std::vector<DriveEntry> ListDrives() = 0;
    // Volume lock requests are only sent from Windows 7 on; false elsewhere.
    virtual bool VolumeLocksUnsupported() = 0;
    // The serial number of the card's CID where the system shows it (an SD slot on Linux), as
    // "0x" and 8 hex digits; empty where it is not known (card readers on USB, Windows).
    virtual std::string CardSerialNumber(const std::wstring& driveName) {
        (void)driveName;
        return {};
    }
    // The id that files on the drive's mounted file system report through File::FileSystemId.
    virtual Status FileSystemId(const std::wstring& driveName, std::uint64_t& id) {
        (void)driveName;
        id = 0;
        return Status::NotSupported;
    }
    // True when the volume lies on the disk that holds the running system (Linux: the disk under the
    // root file system; Windows: the disk of the system folder). OpenVolume refuses such volumes with
    // AccessDenied; this says why, so the caller can report it apart from a missing drive.
    virtual bool HoldsRunningSystem(const std::wstring& volumePath) {
        (void)volumePath;
        return false;
    }
    // True when something this process cannot see uses the disk under the volume (Linux: the kernel
    // keeps it claimed beyond its own file systems mounted here, as a container host's root disk);
    // false where the backend cannot tell. Opens nothing for longer than the question.
    virtual bool UsedBeyondSight(const std::wstring& volumePath) {
        (void)volumePath;
        return false;
    }
    // The whole disk a drive lies on, as ListDrives names it (Linux: /dev/sdb for /dev/sdb1, which the
    // list leaves out); the drive itself where the backend knows no other.
    virtual std::wstring DiskOf(const std::wstring& driveName) { return driveName; }
};

// ----------------------------------------------------------------------------------------------
// Vendor reader devices
// ----------------------------------------------------------------------------------------------

// What one command block did: the bytes its data phase moved and the reader's status for it.
struct CommandBlockResult {
    static constexpr std::uint8_t kPassed = 0, kFailed = 1, kPhaseError = 2;
    std::uint32_t transferred = 0;  // bytes moved in the data phase
    std::uint32_t residue = 0;      // bytes the reader says it did not move
    std::uint8_t status = kFailed;  // the command status the reader returned
    // The command did all it was asked: passed, every byte moved, nothing left over.
    bool Passed(std::uint32_t length) const { return status == kPassed && transferred == length && residue == 0; }
};

// The vendor reader through its driver road: command block wrappers (Windows: the reader's own
// driver; Linux: the bulk-only transport over libusb).
class DriverRoadDevice {
public:
    virtual ~DriverRoadDevice() = default;
    // One 31-byte command block wrapper and its data phase (dataIn: device to host). Status::Ok when
    // the exchange completed (whether the command passed is in `result`); anything else when the
    // transport itself failed.
    virtual Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool dataIn,
                                    CommandBlockResult& result) = 0;
    // Endpoint 0 is "EP 1", 1 is "EP 2".
    virtual Status ResetPipe(int endpoint) = 0;
    // NotSupported where no driver of the reader's own is in the way (Linux).
    virtual Status DriverVersion(std::uint32_t& version) = 0;
};

// The vendor reader through the native road: its command bytes as CDBs of SCSI pass-through to the
// reader's disk.
class PassThroughDevice {
public:
    virtual ~PassThroughDevice() = default;
    // Status::Ok exactly when the request was delivered; the SCSI status is in the request.
    virtual Status SendScsi(ScsiRequest& request) = 0;
};

class ReaderService {
public:
    virtual ~ReaderService() = default;
    // Each road opens the reader at `devicePath` by its own method. NotFound: no such reader; InUse: a
    // volume of the reader is mounted (the road would take the device away from its file system);
    // AccessDenied: no permission to claim it.
    virtual Status OpenDriverRoad(const std::wstring& devicePath, std::unique_ptr<DriverRoadDevice>& out) = 0;
    virtual Status OpenPassThrough(const std::wstring& devicePath, std::unique_ptr<PassThroughDevice>& out) = 0;
    // Device paths of the vendor readers present, where the backend can enumerate them.
    virtual std::vector<std::wstring> ListReaders() { return {}; }
};

// ----------------------------------------------------------------------------------------------
// Cards in built-in SD/MMC slots: their registers as the kernel shows them, and SD/eMMC commands
// ----------------------------------------------------------------------------------------------

// What the kernel shows of a card without sending it anything.
struct SdCardFacts {
    std::string cidHex;      // sysfs `cid`: 32 hex digits, byte 0 first
    std::string csdHex;      // sysfs `csd`; empty when not shown
    bool isMmc = false;      // sysfs `type` is "MMC" (eMMC), not "SD"
    std::string lifeTime;    // eMMC sysfs `life_time` ("0x01 0x02"); empty when not shown
    std::string preEolInfo;  // eMMC sysfs `pre_eol_info` ("0x01"); empty when not shown
};

// An open card's command road: the seam's three commands (sd_command.h) and no others.
class SdCardChannel {
public:
    virtual ~SdCardChannel() = default;
    // Sends the batch to the card in one call, so that no other command comes between its steps.
    // InvalidArgument for a batch that is not allowed (nothing is sent: at most kMaxSdBatch commands,
    // each IsAllowedSdCommand); AccessDenied when the system refuses the commands (Linux: no
    // CAP_SYS_RAWIO); IoError when the card does not answer within the bounded waits.
    virtual Status Send(std::span<const SdCommand> batch) = 0;
};

class SdCardService {
public:
    virtual ~SdCardService() = default;
    // `device` names a card's whole device in a built-in slot (/dev/mmcblk0). NotFound: no such
    // device, or not an SD/MMC card's whole device (a partition, a USB disk): only a device the kernel
    // shows as an SD or MMC card is one.
    virtual Status Describe(const std::wstring& device, SdCardFacts& out) = 0;
    virtual Status Open(const std::wstring& device, std::unique_ptr<SdCardChannel>& out) = 0;
    // The whole devices of the cards present, where the backend can enumerate them.
    virtual std::vector<std::wstring> ListCards() { return {}; }
};

// A system without built-in slots the seam can reach (Windows): every call is NotSupported.
class NoSdCardService final : public SdCardService {
public:
    Status Describe(const std::wstring&, SdCardFacts&) override { return Status::NotSupported; }
    Status Open(const std::wstring&, std::unique_ptr<SdCardChannel>&) override { return Status::NotSupported; }
};

// ----------------------------------------------------------------------------------------------
// Backend selection
// ----------------------------------------------------------------------------------------------

class Backend {
public:
    virtual ~Backend() = default;
    virtual FileService& Files() = 0;
    virtual VolumeService& Volumes() = 0;
    virtual ReaderService& Readers() = 0;
    // Cards in built-in slots, reached by SD/eMMC commands; none where the backend has no such road.
    virtual SdCardService& SdCards() {
        static NoSdCardService none;
        return none;
    }
    virtual const char* Name() const = 0;
    // Why every device and file call fails (a simulated world that could not be loaded: which file,
    // where and what was expected); empty for a backend that works.
    virtual std::string WhyUnavailable() const { return {}; }
};

// The process-wide backend: the simulated world when CARVISK_SIM names a world file, else native.
// A world that cannot be loaded gives a backend whose every device call fails (never the native one,
// so a test or demo never touches real hardware by accident); SimulationError() says why.
Backend& CurrentBackend();
std::string SimulationError();

// Replaces the process-wide backend (tests of static builds only; never exported by the library).
// Passing null returns to the CARVISK_SIM / native choice at next use.
void SetBackendForTesting(std::unique_ptr<Backend> backend);

std::unique_ptr<Backend> MakeNativeBackend();
// Defined in platform/sim; returns null and sets `error` when the world cannot be loaded.
std::unique_ptr<Backend> MakeSimBackend(const std::string& worldPath, std::string& error);

// ----------------------------------------------------------------------------------------------
// System services (always native)
// ----------------------------------------------------------------------------------------------

// Milliseconds since an arbitrary start, wrapping at 2^32 like GetTickCount.
std::uint32_t TickCount();
void SleepMs(std::uint32_t milliseconds);

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime CurrentLocalTime();

// Folder of the running executable, without a trailing separator.
std::wstring ExecutableFolder();
// The user's own folders, for a program whose folder it cannot write (installed in /usr/bin):
// Linux: $XDG_CONFIG_HOME (default ~/.config), $XDG_STATE_HOME (default ~/.local/state) and $HOME;
// empty where the system has no such convention (Windows programs keep their files beside them) or
// the home folder is unknown.
enum class UserFolder { Config, State, Home };
std::wstring UserFolderPath(UserFolder kind);
// The environment's value of `name`, or nothing when it is unset or the process runs with raised
// privileges (set-user-ID, set-group-ID or file capabilities), whose environment its caller chose.
std::optional<std::string> TrustedEnvironment(const char* name);
// True when standard error goes to a terminal (progress lines are for people, not for pipes).
bool StandardErrorIsTerminal();
// True when the running program may create files in `folder`.
bool FolderIsWritable(const std::wstring& folder);

// Path separator of native paths ('\\' on Windows, '/' on Linux).
wchar_t PathSeparator();
// What a user who was refused a device should do, for the error message ("add the user to group
// disk or install the udev rule" on Linux; administrator rights on Windows).
std::wstring DeviceAccessAdvice();

// System narrow text (ANSI code page on Windows, UTF-8 on Linux) <-> UTF-16 code units.
// Invalid input gives an empty result.
std::wstring SystemTextToUtf16(std::string_view narrow);
std::string Utf16ToSystemText(std::wstring_view wide);

// Replaces the file at `path` (system narrow text) with `bytes` so that a crash or power loss leaves
// the old file or the whole new one: a temporary file in the same folder is written and synced to
// stable storage, then renamed over `path`, and (Linux) the folder is synced too. The temporary
// file gets a name nobody can guess and is created exclusively, never through a link, so a folder
// others may write cannot redirect the write into another file. Only a regular file at `path` is
// replaced (CheckOutputFile). The new file is the owner's alone
// unless `othersMayRead` (a metrics file another service collects). On failure `reason`, when given,
// receives the system's words for it ("Permission denied").
Status WriteFileDurably(const std::string& path, std::string_view bytes, bool othersMayRead = false,
                        std::string* reason = nullptr);

// Whether `path` may be written as an output file (a metrics file, a report, a trace): nothing is at
// the name yet in an existing folder, or a regular file is. A link (even to a regular file), a FIFO, a
// device node, a socket or a folder at the name is refused (AccessDenied), and `reason` says which is
// there, so an output file never replaces a device node or blocks on a FIFO.
Status CheckOutputFile(const std::string& path, std::string* reason = nullptr);

// Reads the regular file at `path` whole into `bytes`, when it holds at most `maxBytes`. A FIFO, device
// node, socket or folder at the name is refused (AccessDenied) without waiting on it, a larger file
// with NoMemory; `reason` says why.
Status ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                       std::string* reason = nullptr);

// Appends `bytes` to the regular file at `path`, creating it when missing. A link or anything but a
// regular file at `path` is refused (AccessDenied), so a planted link cannot make it another file.
Status AppendToFile(const std::string& path, std::string_view bytes, std::string* reason = nullptr);

// Makes the folder `path` and the missing folders above it, for the owner alone (mode 0700 on Linux;
// on Windows they inherit the parent's access list). An existing folder is taken as it is; a link at
// the last component, even to a folder, is refused (AccessDenied), so a planted link cannot send what
// is written there elsewhere.
Status MakePrivateFolders(const std::string& path, std::string* reason = nullptr);

// Page-aligned memory for unbuffered I/O (VirtualAlloc / mmap). Null on failure.
void* AllocatePages(std::size_t bytes);
void FreePages(void* pages, std::size_t bytes);

// Idle, kernel and user time of the first processor (NtQuerySystemInformation class 8 on
// Windows, loaded at run time; the cpu0 line of /proc/stat on Linux).
struct ProcessorTimes {
    std::uint64_t idle = 0, kernel = 0, user = 0;
};
class ProcessorTimesSource {
public:
    virtual ~ProcessorTimesSource() = default;
    virtual bool Sample(ProcessorTimes& out) = 0;
};
// Null when the system offers no such figures.
std::unique_ptr<ProcessorTimesSource> OpenProcessorTimes();

// A loaded shared library; unloaded on destruction.
class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;
    virtual void* Symbol(const char* name) = 0;
};
// Null on failure; `error` receives the system's reason.
std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::wstring& path, std::string& error);

}  // namespace carvisk::platform
