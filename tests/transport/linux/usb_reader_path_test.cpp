// How the vendor reader is named on Linux, and which block devices below it a mount check looks at.
#include "platform/linux/usb_reader_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "linux/readdir_fault.h"

namespace carvisk::platform::native {
namespace {

TEST(UsbReaderPath, Forms) {
    UsbReaderAddress a;
    ASSERT_TRUE(ParseUsbReaderPath("usb:001:004", a));
    EXPECT_EQ(a.kind, UsbReaderAddress::Kind::BusAddress);
    EXPECT_EQ(a.bus, 1);
    EXPECT_EQ(a.address, 4);
    ASSERT_TRUE(ParseUsbReaderPath("usb:1e3d:2022", a));
    EXPECT_EQ(a.kind, UsbReaderAddress::Kind::VendorProduct);
    EXPECT_EQ(a.vendorId, 0x1e3d);
    EXPECT_EQ(a.productId, 0x2022);
    EXPECT_TRUE(a.serial.empty());
    ASSERT_TRUE(ParseUsbReaderPath("usb:1E3D:2022:SIM0001", a));
    EXPECT_EQ(a.vendorId, 0x1e3d);
    EXPECT_EQ(a.serial, "SIM0001");
    for (const char* bad : {"", "usb:", "usb:1", "usb:0:4", "usb:256:1", "usb:1:128", "usb:1:2:3", "usb:1e3d:20",
                            "usb:1e3g:2022", "usb:1e3d:2022:", "1:4", "/dev/sdb", "usb:1e3d:2022:a:b"}) {
        EXPECT_FALSE(ParseUsbReaderPath(bad, a)) << bad;
    }
    EXPECT_EQ(UsbSysfsName(3, {1, 4, 2}), "3-1.4.2");
}

TEST(UsbReaderPath, BlockDevicesBelowTheReaderAndTheirMounts) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("carvisk_sysfs_" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto addBlock = [&](const std::string& devicePath, const std::string& name, const std::string& dev) {
        const fs::path real = root / "devices" / devicePath / "block" / name;
        fs::create_directories(real);
        std::ofstream(real / "dev") << dev << "\n";
        fs::create_directories(root / "class" / "block");
        fs::create_symlink(real, root / "class" / "block" / name);
    };
    addBlock("pci0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0", "sdb", "8:16");
    addBlock("pci0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb1", "8:17");
    addBlock("pci0/usb1/1-21/1-21:1.0/host7/target7:0:0/7:0:0:0", "sdc", "8:32");  // 1-21 is not 1-2
    addBlock("pci0/ata1/host0/target0:0:0/0:0:0:0", "sda", "8:0");

    std::vector<DeviceNumber> below = BlockDevicesOfUsbDevice(root.string(), "1-2").value();
    std::sort(below.begin(), below.end(), [](auto& l, auto& r) { return l.minor < r.minor; });
    EXPECT_EQ(below, (std::vector<DeviceNumber>{{8, 16}, {8, 17}}));

    std::vector<MountEntry> mounts(1);
    mounts[0].major = 8;
    mounts[0].minor = 32;
    EXPECT_FALSE(AnyMounted(below, mounts));
    mounts[0].minor = 17;
    EXPECT_TRUE(AnyMounted(below, mounts));
    // The block class listing fails part way (a device went away): no answer, never an exception
    // or a partial list. Three calls get past "." and ".." and the first entry.
    {
        const testing::ReaddirFault fault(3);
        EXPECT_FALSE(BlockDevicesOfUsbDevice(root.string(), "1-2").has_value());
        EXPECT_TRUE(fault.Failed());
    }
    EXPECT_TRUE(BlockDevicesOfUsbDevice((root / "no-sysfs").string(), "1-2").value().empty());
    fs::remove_all(root);
}

// What the native road looks at before it sends anything: the disk of the node it was given, as a
// disk, a partition or a SCSI generic node, with every partition on it.
TEST(UsbReaderPath, DevicesOfTheDiskANativeNodeNames) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("carvisk_sysfs_sg_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path scsi = root / "devices/pci0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0";
    const auto write = [](const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    };
    write(scsi / "block/sdb/dev", "8:16");
    write(scsi / "block/sdb/sdb1/dev", "8:17");
    write(scsi / "block/sdb/sdb1/partition", "1");
    write(scsi / "block/sdb/sdb2/dev", "8:18");
    write(scsi / "block/sdb/sdb2/partition", "2");
    write(scsi / "block/sdb/queue/rotational", "0");  // a folder that is no partition
    write(scsi / "scsi_generic/sg1/dev", "21:1");
    fs::create_symlink("../..", scsi / "scsi_generic/sg1/device");
    fs::create_directories(root / "dev/block");
    fs::create_directories(root / "dev/char");
    fs::create_symlink(scsi / "block/sdb", root / "dev/block/8:16");
    fs::create_symlink(scsi / "block/sdb/sdb2", root / "dev/block/8:18");
    fs::create_symlink(scsi / "scsi_generic/sg1", root / "dev/char/21:1");
    write(root / "devices/pci0/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0/scsi_generic/sg2/dev", "21:2");
    fs::create_symlink(root / "devices/pci0/usb1/1-3/1-3:1.0/host7/target7:0:0/7:0:0:0/scsi_generic/sg2",
                       root / "dev/char/21:2");

    const std::vector<DeviceNumber> disk{{8, 16}, {8, 17}, {8, 18}};
    for (const auto& [node, character] : {std::pair{DeviceNumber{8, 16}, false}, std::pair{DeviceNumber{8, 18}, false},
                                          std::pair{DeviceNumber{21, 1}, true}}) {
        std::vector<DeviceNumber> found = BlockDevicesOfDiskNode(root.string(), node, character).value();
        ASSERT_FALSE(found.empty()) << node.major << ":" << node.minor;
        std::sort(found.begin() + 1, found.end(), [](auto& l, auto& r) { return l.minor < r.minor; });
        EXPECT_EQ(found, disk) << node.major << ":" << node.minor;
    }
    EXPECT_TRUE(BlockDevicesOfDiskNode(root.string(), {21, 2}, true).value().empty());  // a reader without a disk
    EXPECT_TRUE(BlockDevicesOfDiskNode(root.string(), {8, 32}, false).value().empty());
    {
        // The partition listing fails after the disk's first entries: a partial list would let the
        // mounted partition it missed pass the mount check.
        const testing::ReaddirFault fault(3);
        EXPECT_FALSE(BlockDevicesOfDiskNode(root.string(), {8, 16}, false).has_value());
        EXPECT_TRUE(fault.Failed());
    }
    fs::remove_all(root);
}

TEST(UsbReaderPath, ReaderServiceRefusesWhatItCannotName) {
    auto backend = MakeNativeBackend();
    std::unique_ptr<DriverRoadDevice> driver;
    std::unique_ptr<PassThroughDevice> passThrough;
    EXPECT_EQ(backend->Readers().OpenDriverRoad(L"usb:bogus", driver), Status::InvalidArgument);
    EXPECT_EQ(backend->Readers().OpenPassThrough(L"relative/sdz", passThrough), Status::InvalidArgument);
    EXPECT_EQ(backend->Readers().OpenPassThrough(L"/dev/carvisk-no-such-disk", passThrough), Status::NotFound);
    // The disk under / never gets vendor commands (only where / lies on a plain block device).
    for (const MountEntry& mount : ReadMountInfo()) {
        if (mount.mountPoint != "/" || mount.source.rfind("/dev/", 0) != 0) continue;
        DeviceNumber number;
        if (BlockDeviceNumber(mount.source, number) != Status::Ok) continue;
        EXPECT_EQ(
            backend->Readers().OpenPassThrough(std::wstring(mount.source.begin(), mount.source.end()), passThrough),
            Status::AccessDenied)
            << mount.source;
    }
    // No such reader on this machine's buses (or no USB at all): nothing is opened or detached.
    const Status absent = backend->Readers().OpenDriverRoad(L"usb:1e3d:2022:CARVISK-ABSENT", driver);
    EXPECT_TRUE(absent == Status::NotFound || absent == Status::NotSupported) << StatusName(absent);
    EXPECT_FALSE(driver);
}

}  // namespace
}  // namespace carvisk::platform::native
