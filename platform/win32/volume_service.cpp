// No volume access yet: every request is refused as unsupported and no drive is listed.
#include "platform/win32/volume_service.h"

namespace carvisk::platform::native {
namespace {

class WindowsVolumeService final : public VolumeService {
public:
    std::wstring VolumePath(const std::wstring& driveName) override { return driveName; }
    std::wstring RootFolder(const std::wstring&) override { return {}; }
    Status OpenVolume(const std::wstring&, std::unique_ptr<Volume>&) override { return Status::NotSupported; }
    Status GetVolumeInformation(const std::wstring&, VolumeInformation&) override {
        return Status::NotSupported;
    }
    Status GetFreeSpace(const std::wstring&, FreeSpace&) override { return Status::NotSupported; }
    Status GetClusterGeometry(const std::wstring&, ClusterGeometry&) override { return Status::NotSupported; }
    std::vector<DriveEntry> ListDrives() override { return {}; }
    bool VolumeLocksUnsupported() override { return false; }
};

}  // namespace

std::unique_ptr<VolumeService> MakeVolumeService() { return std::make_unique<WindowsVolumeService>(); }

}  // namespace carvisk::platform::native
