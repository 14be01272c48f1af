// A real-looking Linux machine in a umockdev testbed, for the drive scan: sysfs devices with their
// attributes, udev's /dev/disk/by-id links and a mocked /proc/self/mountinfo.
//
//   sda     SATA system disk, not removable; / on sda2                     never listed
//   sdb     USB card reader (model "SD/MMC"), an 8 GB card, sdb1 and sdb2  SD media
//   sdc sdd a two-slot USB reader (model "STORAGE DEVICE", LUN 0 and 1), no cards, known by its USB id
//   sde     USB stick (removable, model "Cruzer Blade")                    not SD media
//   sdf     USB card reader ("Card Reader"), a write-protected card        SD media, read-only
//   sdg     the vendor reader's disk (usb-storage bound, USB 1e3d:2022)    SD media
//   sdh sdi sdj USB SSDs ("Portable SSD T5", "PSSD T7") and a SATA SSD in a USB enclosure,
//           removable, one partition each                                    not SD media
//   sr0 sdk a USB stick with a CD-ROM LUN (LUN 0) and its disk (LUN 1)       not SD media
//   mmcblk0 the built-in SD slot (card type SD), mmcblk0p1                 SD media
//   mmcblk1 eMMC (card type MMC), mmcblk1p1                                fixed, not SD media
//   loop0   an unbound loop device (size 0)                                not listed
// Runs only inside umockdev's preload.
#pragma once

#include <umockdev.h>

#include <string>
#include <vector>

namespace carvisk::test {

inline constexpr const char* kSystemRootMount = "25 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw";
inline constexpr const char* kCardMount = "40 25 8:17 / /media/user/CARD rw,relatime shared:9 - vfat /dev/sdb1 rw";

class MachineTestbed {
public:
    MachineTestbed();
    ~MachineTestbed();
    MachineTestbed(const MachineTestbed&) = delete;
    MachineTestbed& operator=(const MachineTestbed&) = delete;

    // The mounts the process sees (/proc/self/mountinfo), one mountinfo line each.
    void SetMountInfo(const std::vector<std::string>& lines);

private:
    UMockdevTestbed* testbed_ = nullptr;
    std::string root_;
};

}  // namespace carvisk::test
