// The vendor reader on Linux: the driver road speaks the bulk-only transport to the reader through
// libusb; the native road sends the vendor command bytes with SG_IO to the reader's disk.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/block_device.h"
#include "platform/linux/native_services.h"
#include "platform/linux/sg_io_request.h"
#include "platform/linux/system_disks.h"
#include "platform/linux/usb_reader_device.h"

namespace carvisk::platform::native {
namespace {

class SgIoReaderDevice final : public ReaderDevice {
public:
    explicit SgIoReaderDevice(int fd) : fd_(fd), channel_(fd) {}
    ~SgIoReaderDevice() override { ::close(fd_); }

    Status SendCommandBlock(const std::uint8_t (&)[31], void*, std::uint32_t, bool,
                            CommandBlockResult& result) override {
        result = {};
        return Status::NotSupported;
    }
    Status ResetPipe(int) override { return Status::NotSupported; }
    Status DriverVersion(std::uint32_t&) override { return Status::NotSupported; }
    Status SendScsi(ScsiRequest& request) override { return SendThroughSgIo(channel_, request); }

private:
    int fd_;
    DeviceSgIoChannel channel_;
};

// The block device behind a SCSI generic node (/sys/dev/char/M:m/device/block/sdX), if it has one.
bool DiskOfGenericNode(const std::string& path, DeviceNumber& out) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const std::string folder = "/sys/dev/char/" + std::to_string(::major(info.st_rdev)) + ":" +
                               std::to_string(::minor(info.st_rdev)) + "/device/block";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    std::string name;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') name = entry->d_name;
    }
    ::closedir(dir);
    return !name.empty() && BlockDeviceNumber("/dev/" + name, out) == Status::Ok;
}

// Vendor command bytes include sector writes; a disk that holds the running system never gets them,
// whatever path names it: a block device, or the SCSI generic node of one.
bool OnSystemDisk(const std::string& path) {
    DeviceNumber number, disk;
    std::string diskName;
    if (BlockDeviceNumber(path, number) != Status::Ok && !DiskOfGenericNode(path, number)) return false;
    // A disk that cannot be found is taken for the system's.
    if (ResolveParentDisk("/sys", number, disk, diskName) != Status::Ok) return true;
    return RunningSystemDisks().Holds(disk);
}

class LinuxReaderService final : public ReaderService {
public:
    Status Open(const std::wstring& devicePath, ReaderRoad road, std::unique_ptr<ReaderDevice>& out) override {
        const std::string path = PathToNative(devicePath);
        if (path.empty()) return Status::InvalidArgument;
        if (road == ReaderRoad::VendorDriver) {
            std::unique_ptr<BulkOnlyChannel> channel;
            const Status status = OpenUsbReaderChannel(path, channel);
            if (status != Status::Ok) return status;
            out = MakeBulkOnlyReaderDevice(std::move(channel));
            return Status::Ok;
        }
        if (!IsAcceptableDevicePath(path)) return Status::InvalidArgument;
        if (OnSystemDisk(path)) return Status::AccessDenied;
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return StatusFromErrno(errno);
        out = std::make_unique<SgIoReaderDevice>(fd);
        return Status::Ok;
    }
};

}  // namespace

std::unique_ptr<ReaderService> MakeReaderService() { return std::make_unique<LinuxReaderService>(); }

}  // namespace carvisk::platform::native
