// The vendor reader on Linux: the driver road speaks the bulk-only transport to the reader through
// libusb; the native road sends the vendor command bytes with SG_IO to the reader's disk.
#include <carvisk/protocol_constants.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/block_device.h"
#include "platform/linux/disk_claim.h"
#include "platform/linux/native_services.h"
#include "platform/linux/sg_io_request.h"
#include "platform/linux/system_disks.h"
#include "platform/linux/usb_reader_device.h"
#include "platform/linux/usb_reader_path.h"

namespace carvisk::platform::native {
namespace {

class SgIoPassThroughDevice final : public PassThroughDevice {
public:
    SgIoPassThroughDevice(int fd, const DiskClaim& claim) : fd_(fd), claim_(claim), channel_(fd) {}
    ~SgIoPassThroughDevice() override {
        ::close(fd_);
        if (claim_.fd >= 0) ::close(claim_.fd);
        if (claim_.lockFd >= 0) ::close(claim_.lockFd);
    }

    Status SendScsi(ScsiRequest& request) override { return SendThroughSgIo(channel_, request); }

private:
    int fd_;
    DiskClaim claim_;  // held while the device is open: no mount, stacked device or other reading
    DeviceSgIoChannel channel_;
};

// The reader's disk claimed for this road alone, the same claim a card's volume takes; a disk that
// is mounted anywhere, or used beyond sight, is refused.
Status ClaimReaderDisk(DeviceNumber disk, DiskClaim& claim) {
    DeviceNumber whole;
    std::string diskName, reason;
    if (ResolveParentDisk("/sys", disk, whole, diskName) != Status::Ok) return Status::AccessDenied;
    const Status status =
        ClaimWholeDisk("/sys", whole, diskName, "/dev/" + diskName, O_RDONLY | O_NONBLOCK, claim, reason);
    if (status != Status::Ok) return status;
    if (claim.exclusive) return Status::Ok;
    ::close(claim.fd);
    ::close(claim.lockFd);
    claim = DiskClaim{};
    return Status::InUse;
}

// Vendor command bytes include sector writes. A disk that holds the running system never gets them,
// whatever node names it, and neither does a disk with a mounted volume: the writes would land under
// its file system (the driver road refuses such a reader before detaching it, for the same reason).
// `disk` receives the disk to claim; none for a SCSI generic node without one.
Status NativeRoadRefusal(const std::string& path, std::optional<DeviceNumber>& disk) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
    if (!S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) return Status::Ok;
    const DeviceNumber node{::major(st.st_rdev), ::minor(st.st_rdev)};
    const std::optional<std::vector<DeviceNumber>> found = BlockDevicesOfDiskNode("/sys", node, S_ISCHR(st.st_mode));
    if (!found) return Status::AccessDenied;  // sysfs not seen whole: a mounted volume may hide there
    const std::vector<DeviceNumber>& devices = *found;
    if (devices.empty()) return Status::Ok;  // a SCSI generic node without a disk has no volumes
    const std::vector<MountEntry> mounts = ReadMountInfo();
    if (RestsOnSystemDisk(RunningSystemDisks(), devices.front())) return Status::AccessDenied;
    if (AnyMounted(devices, mounts)) return Status::InUse;
    disk = devices.front();
    return Status::Ok;
}

class LinuxReaderService final : public ReaderService {
public:
    std::vector<std::wstring> ListReaders() override {
        std::vector<std::wstring> readers;
        for (const std::string& path :
             UsbReaderPaths("/sys", protocol::kReaderUsbVendorId, protocol::kReaderUsbProductId)) {
            readers.push_back(SystemTextToUtf16(path));
        }
        return readers;
    }

    Status OpenDriverRoad(const std::wstring& devicePath, std::unique_ptr<DriverRoadDevice>& out) override {
        const std::string path = PathToNative(devicePath);
        if (path.empty()) return Status::InvalidArgument;
        std::unique_ptr<BulkOnlyChannel> channel;
        const Status status = OpenUsbReaderChannel(path, channel);
        if (status != Status::Ok) return status;
        out = MakeBulkOnlyDriverRoad(std::move(channel));
        return Status::Ok;
    }

    Status OpenPassThrough(const std::wstring& devicePath, std::unique_ptr<PassThroughDevice>& out) override {
        const std::string path = PathToNative(devicePath);
        if (path.empty() || !IsAcceptableDevicePath(path)) return Status::InvalidArgument;
        // Refused before the node is even opened.
        std::optional<DeviceNumber> disk;
        if (const Status refused = NativeRoadRefusal(path, disk); refused != Status::Ok) return refused;
        DiskClaim claim;
        if (disk) {
            if (const Status refused = ClaimReaderDisk(*disk, claim); refused != Status::Ok) return refused;
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const Status status = StatusFromErrno(errno);
            if (claim.fd >= 0) ::close(claim.fd);
            if (claim.lockFd >= 0) ::close(claim.lockFd);
            return status;
        }
        out = std::make_unique<SgIoPassThroughDevice>(fd, claim);
        return Status::Ok;
    }
};

}  // namespace

std::unique_ptr<ReaderService> MakeReaderService() { return std::make_unique<LinuxReaderService>(); }

}  // namespace carvisk::platform::native
