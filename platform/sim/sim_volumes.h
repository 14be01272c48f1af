// Volumes of the simulated world: "\\.\E:" opens drive E: of the world; SCSI requests reach its card.
#pragma once

#include <map>
#include <memory>

#include "platform/platform.h"
#include "platform/sim/sim_file_system.h"
#include "sim/world.h"

namespace carvisk::platform::simfs {

class SimVolumeService final : public VolumeService {
public:
    SimVolumeService(std::shared_ptr<sim::World> world, std::map<std::wstring, std::shared_ptr<SimFileSystem>> files);

    std::wstring VolumePath(const std::wstring& driveName) override;
    std::wstring RootFolder(const std::wstring& driveName) override;
    Status OpenVolume(const std::wstring& volumePath, std::unique_ptr<Volume>& out) override;
    Status GetVolumeInformation(const std::wstring& driveName, VolumeInformation& out) override;
    Status GetFreeSpace(const std::wstring& driveName, FreeSpace& out) override;
    Status FileSystemId(const std::wstring& driveName, std::uint64_t& id) override;
    std::string CardSerialNumber(const std::wstring& driveName) override;
    Status GetClusterGeometry(const std::wstring& driveName, ClusterGeometry& out) override;
    std::vector<DriveEntry> ListDrives() override;
    bool VolumeLocksUnsupported() override;

private:
    // The drive and the status a file-system query gets from it (Ok when it can be asked).
    Status Queryable(const std::wstring& driveName, std::shared_ptr<sim::SimDrive>& drive);
    std::uint64_t FreeBytes(const sim::SimDrive& drive);

    std::shared_ptr<sim::World> world_;
    std::map<std::wstring, std::shared_ptr<SimFileSystem>> files_;
};

// Drive name of a path below a simulated drive ("E:\x" -> "E:"), or empty.
std::wstring DriveOfPath(const sim::World& world, const std::wstring& path);

}  // namespace carvisk::platform::simfs
