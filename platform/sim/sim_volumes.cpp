/*
 * Answers volume and file-system queries for the simulated drives, mostly from each drive's
 * settings, which can also make a query fail on purpose. OpenVolume hands out a SimVolume that
 * passes SCSI requests and locks to the shared drive. The information, free-space and geometry
 * queries first pass through Queryable, so a missing drive, an empty slot and a locked volume are
 * reported the same way in each. Free space also depends on the SimFileSystem objects given at
 * construction, found by the drive's own name.
 */
#include "platform/sim/sim_volumes.h"

#include <algorithm>
#include <cstdio>

#include "platform/sim/scsi_call_translation.h"

namespace carvisk::platform::simfs {
namespace {

// FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK, as a FAT or exFAT volume reports.
constexpr std::uint32_t kFatFlags = 0x00000006u;
// What an NTFS volume typically reports (ACLs, streams, compression, ...).
constexpr std::uint32_t kNtfsFlags = 0x03E700FFu;

// One open handle to a drive. Its own address identifies it as the lock owner, so two volumes on
// one drive are told apart.
class SimVolume final : public Volume {
public:
    explicit SimVolume(std::shared_ptr<sim::SimDrive> drive) : drive_(std::move(drive)) {}
    // Closing the volume gives up a lock it still holds; otherwise the drive would keep an owner
    // that no longer exists.
    ~SimVolume() override { drive_->Unlock(this); }

    Status SendScsi(ScsiRequest& request) override {
        sim::ScsiCall call = ToScsiCall(request);
        // A command block must have 1 to 16 bytes, and a transfer with a length needs a buffer. A
        // bad request is turned away before the drive runs it, and is marked as not delivered.
        if (call.cdbLength == 0 || call.cdbLength > 16 || (call.length != 0 && call.buffer == nullptr)) {
            request.delivered = false;
            return Status::InvalidArgument;
        }
        drive_->Execute(call, this);
        return FinishScsiRequest(call, request);
    }

    bool WriteProtected() override { return drive_->Settings().readOnly; }

    Status Lock() override {
        const bool ok = drive_->Lock(this);
        // Logged with its outcome, so a failed attempt shows up in the drive's log as well.
        drive_->LogEvent("LOCK", 0, 0, ok);
        return ok ? Status::Ok : Status::InUse;
    }

    Status Unlock() override {
        const bool ok = drive_->Unlock(this);
        drive_->LogEvent("UNLOCK", 0, 0, ok);
        return ok ? Status::Ok : Status::InvalidArgument;
    }

    Status IsMounted() override {
        // The empty slot is tested first: without a card the answer is NotReady, whatever canQuery
        // says.
        if (drive_->Card() == nullptr) return Status::NotReady;
        return drive_->Settings().canQuery ? Status::Ok : Status::IoError;
    }

private:
    std::shared_ptr<sim::SimDrive> drive_;
};

}  // namespace

std::wstring DriveOfPath(const sim::World& world, const std::wstring& path) {
    // Needs a separator after the colon: "E:\x" and "E:/x" give "E:", while "E:" alone gives an
    // empty name, as does a drive the world does not have.
    if (path.size() < 3 || path[1] != L':' || (path[2] != L'\\' && path[2] != L'/')) return {};
    const std::wstring name = path.substr(0, 2);
    return world.FindDrive(name) ? name : std::wstring{};
}

SimVolumeService::SimVolumeService(std::shared_ptr<sim::World> world,
                                   std::map<std::wstring, std::shared_ptr<SimFileSystem>> files)
    : world_(std::move(world)), files_(std::move(files)) {}

// A drive named by a path (/dev/sdb, as on Linux) is opened by that path, as the Linux backend does.
std::wstring SimVolumeService::VolumePath(const std::wstring& driveName) {
    // rfind with position 0 tests only the start of the name. "E:" becomes "\\.\E:", while
    // "/dev/sdb" stays as it is.
    return driveName.rfind(L'/', 0) == 0 ? driveName : L"\\\\.\\" + driveName;
}

std::wstring SimVolumeService::RootFolder(const std::wstring& driveName) {
    auto drive = world_->FindDrive(driveName);
    if (!drive || drive->Card() == nullptr || drive->Settings().fileSystem.empty()) return {};
    return driveName + L"\\";
}

Status SimVolumeService::OpenVolume(const std::wstring& volumePath, std::unique_ptr<Volume>& out) {
    std::wstring name = volumePath;
    for (const wchar_t* prefix : {L"\\\\.\\", L"\\\\?\\"}) {
        if (name.rfind(prefix, 0) == 0) {
            // Both prefixes are four characters long; a new one of another length would need its
            // own count here.
            name.erase(0, 4);
            break;
        }
    }
    // Lets a root with its trailing backslash open the same drive: "\\.\E:\" is now "E:\" and
    // becomes "E:".
    if (name.size() == 3 && name[2] == L'\\') name.pop_back();
    auto drive = world_->FindDrive(name);
    if (!drive) return Status::NotFound;
    if (!drive->Settings().canOpen) return Status::InUse;  // held exclusively by another program
    out = std::make_unique<SimVolume>(std::move(drive));
    return Status::Ok;
}

Status SimVolumeService::Queryable(const std::wstring& driveName, std::shared_ptr<sim::SimDrive>& drive) {
    // `drive` is set even when the status is not Ok, and is null only for NotFound. The order
    // decides which status wins: an empty slot gives NotReady even if the drive is locked.
    drive = world_->FindDrive(driveName);
    if (!drive) return Status::NotFound;
    if (drive->Card() == nullptr) return Status::NotReady;
    if (drive->Locked()) return Status::AccessDenied;
    return Status::Ok;
}

std::uint64_t SimVolumeService::FreeBytes(const sim::SimDrive& drive) {
    const std::uint64_t free = drive.Settings().freeBytes;
    auto it = files_.find(drive.Settings().name);
    const std::uint64_t used = it != files_.end() ? it->second->UsedBytes() : 0;
    // Unsigned subtraction would wrap to a huge number, so usage above the configured free space
    // gives 0: 4096 free with 8192 used reports nothing left.
    return free > used ? free - used : 0;
}

Status SimVolumeService::GetVolumeInformation(const std::wstring& driveName, VolumeInformation& out) {
    std::shared_ptr<sim::SimDrive> drive;
    if (Status s = Queryable(driveName, drive); s != Status::Ok) return s;
    const sim::DriveSettings& settings = drive->Settings();
    // GetFreeSpace and GetClusterGeometry do not look at canQuery; each has a failure switch of
    // its own.
    if (!settings.canQuery) return Status::IoError;
    if (settings.fileSystem.empty()) return Status::NotSupported;  // unrecognised volume
    out.label = settings.label;
    out.fileSystemName = settings.fileSystem;
    out.serialNumber = settings.serialNumber;
    out.maxComponentLength = 255;
    out.fileSystemFlags = settings.fileSystem == L"NTFS" ? kNtfsFlags : kFatFlags;
    if (settings.readOnly) out.fileSystemFlags |= kFileReadOnlyVolume;
    return Status::Ok;
}

Status SimVolumeService::FileSystemId(const std::wstring& driveName, std::uint64_t& id) {
    VolumeInformation info;
    if (Status s = GetVolumeInformation(driveName, info); s != Status::Ok) return s;
    // Uses the name in the drive's settings, not the caller's text.
    id = SimFileSystemId(world_->FindDrive(driveName)->Settings().name);
    return Status::Ok;
}

// A simulated card in a slot shows its CID serial, as the MMC layer does.
std::string SimVolumeService::CardSerialNumber(const std::wstring& driveName) {
    auto drive = world_->FindDrive(driveName);
    if (!drive || drive->Card() == nullptr) return {};
    const auto& cid = drive->Card()->Registers().cid;
    char text[16];
    // Ten characters and the terminator fit in the 16 bytes. CID bytes 12 34 ab cd give
    // "0x1234abcd".
    std::snprintf(text, sizeof text, "0x%02x%02x%02x%02x", cid[9], cid[10], cid[11], cid[12]);
    return text;
}

Status SimVolumeService::GetFreeSpace(const std::wstring& driveName, FreeSpace& out) {
    std::shared_ptr<sim::SimDrive> drive;
    if (Status s = Queryable(driveName, drive); s != Status::Ok) return s;
    if (drive->Settings().fileSystem.empty()) return Status::NotSupported;
    if (drive->Settings().freeSpaceFails) return Status::IoError;
    out.totalBytes = drive->Settings().capacityBytes;
    out.freeBytesToCaller = out.totalFreeBytes = FreeBytes(*drive);
    return Status::Ok;
}

Status SimVolumeService::GetClusterGeometry(const std::wstring& driveName, ClusterGeometry& out) {
    std::shared_ptr<sim::SimDrive> drive;
    if (Status s = Queryable(driveName, drive); s != Status::Ok) return s;
    const sim::DriveSettings& settings = drive->Settings();
    if (settings.fileSystem.empty()) return Status::NotSupported;
    if (settings.clusterGeometryFails) return Status::IoError;
    out.bytesPerSector = settings.bytesPerSector;
    // Clusters of 32768 bytes on 512-byte sectors give 64.
    out.sectorsPerCluster = settings.clusterBytes / settings.bytesPerSector;
    // The counts are 32 bits wide: a larger value is capped at 0xFFFFFFFF instead of losing its
    // high bits. A partial cluster is not counted.
    out.freeClusters =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(FreeBytes(*drive) / settings.clusterBytes, 0xFFFFFFFFu));
    out.totalClusters = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(settings.capacityBytes / settings.clusterBytes, 0xFFFFFFFFu));
    return Status::Ok;
}

std::vector<DriveEntry> SimVolumeService::ListDrives() {
    std::vector<DriveEntry> out;
    for (const auto& d : world_->drives) {
        DriveEntry entry;
        entry.name = d->Settings().name;
        entry.type = d->Settings().removable ? DriveType::Removable : DriveType::Fixed;
        // "E:" gives the id "sim-drive-E"; a name without a final colon is used whole.
        std::wstring letter = entry.name;
        if (!letter.empty() && letter.back() == L':') letter.pop_back();
        entry.stableId = L"sim-drive-" + letter;
        entry.diskName = entry.name;
        entry.sdMedia = d->Settings().removable;  // a simulated removable drive is a card reader
        entry.mediumPresent = d->Card() != nullptr;
        entry.sizeBytes = entry.mediumPresent ? d->Card()->SectorCount() * 512u : 0u;
        out.push_back(std::move(entry));
    }
    // Sorted by name, so the list does not follow the order in which the world holds its drives.
    std::sort(out.begin(), out.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.name < b.name; });
    return out;
}

bool SimVolumeService::VolumeLocksUnsupported() { return world_->volumeLocksUnsupported; }

}  // namespace carvisk::platform::simfs
