/*
 * Writes a whole mocked machine as one text of umockdev device records, loads it into a testbed
 * and mocks the mount table beside it. Small builders return one record each, closed by a blank
 * line. MachineRecord strings them together and extends a parent's path for its children, so a
 * disk's USB, SCSI or MMC ancestors are found by walking up its sysfs path. The constructor loads
 * that text and then writes the mount table through SetMountInfo, which a test may call again to
 * change what is mounted.
 */
#include "machine_testbed.h"

#include <filesystem>
#include <fstream>

namespace carvisk::test {
namespace {

// The USB devices below all hang from this bus, which is why their records carry bus number 1.
constexpr const char* kPci = "/devices/pci0000:00/0000:00:14.0/usb1";

// Shared by Disk and Partition. attrs must end in a line break, since the by-id links or the
// closing blank line follow it directly.
std::string Block(const std::string& path, const std::string& name, const std::string& dev, const std::string& attrs,
                  const std::vector<std::string>& byId) {
    // The doubled backslash leaves a literal \n in the record, which umockdev unescapes, so the
    // attribute ends in a newline as in real sysfs. The plain \n after it ends the record's own
    // line.
    std::string record = "P: " + path + "\nN: " + name + "\nE: SUBSYSTEM=block\nE: DEVNAME=/dev/" + name +
                         "\nA: dev=" + dev + "\\n\n" + attrs;
    for (const std::string& link : byId) record += "S: disk/by-id/" + link + "\n";
    return record + "\n";
}

// size counts 512-byte sectors, as sysfs does: "15523840" is 7,948,206,080 bytes. "0" stands for a
// slot without a medium.
std::string Disk(const std::string& path, const std::string& name, const std::string& dev, const std::string& size,
                 bool removable, bool readOnly, const std::vector<std::string>& byId) {
    return Block(path, name, dev,
                 "E: DEVTYPE=disk\nA: size=" + size + "\\n\nA: removable=" + (removable ? "1" : "0") +
                     "\\n\nA: ro=" + (readOnly ? "1" : "0") + "\\n\n",
                 byId);
}

// The partition's path lies inside its disk's, as in .../block/sdb/sdb1, and that nesting is what
// ties it to the disk. The size is 2048 sectors (1 MiB) whatever the disk's.
std::string Partition(const std::string& diskPath, const std::string& name, const std::string& dev, int number,
                      const std::vector<std::string>& byId) {
    return Block(diskPath + "/" + name, name, dev,
                 "E: DEVTYPE=partition\nA: partition=" + std::to_string(number) + "\\n\nA: size=2048\\n\n", byId);
}

// type 0: a disk; 5: a CD-ROM.
std::string ScsiDevice(const std::string& path, const std::string& vendor, const std::string& model, int type = 0) {
    // Has no N: line, as this device gets no node of its own; the disk is placed beneath it at
    // path/block/name.
    return "P: " + path + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\nA: vendor=" + vendor +
           "\\n\nA: model=" + model + "\\n\nA: type=" + std::to_string(type) + "\\n\n\n";
}

std::string UsbDevice(const std::string& path, int bus, int address, const std::string& vendor,
                      const std::string& product, const std::string& serial) {
    char node[32];
    // Bus 1 and address 7 give bus/usb/001/007, the zero-padded form of the real device nodes.
    std::snprintf(node, sizeof node, "bus/usb/%03d/%03d", bus, address);
    // An empty serial leaves the attribute out altogether instead of writing an empty one.
    return "P: " + path + "\nN: " + node +
           "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: busnum=" + std::to_string(bus) +
           "\\n\nA: devnum=" + std::to_string(address) + "\\n\nA: idVendor=" + vendor + "\\n\nA: idProduct=" + product +
           "\\n\n" + (serial.empty() ? "" : "A: serial=" + serial + "\\n\n") + "\n";
}

std::string MachineRecord() {
    std::string r;
    // The system disk on SATA.
    const std::string sda = "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
    r += ScsiDevice(sda, "ATA", "Samsung SSD 870");
    r += Disk(sda + "/block/sda", "sda", "8:0", "976773168", false, false,
              {"ata-Samsung_SSD_870_EVO_500GB_S6PXNM0T123456"});
    r += Partition(sda + "/block/sda", "sda1", "8:1", 1, {"ata-Samsung_SSD_870_EVO_500GB_S6PXNM0T123456-part1"});
    // 8:2 is the number kSystemRootMount gives for /, so the two must change together or the
    // system disk is no longer recognised by its mount.
    r += Partition(sda + "/block/sda", "sda2", "8:2", 2, {"ata-Samsung_SSD_870_EVO_500GB_S6PXNM0T123456-part2"});

    // A USB card reader holding a card of two partitions.
    const std::string readerUsb = std::string(kPci) + "/1-3";
    // The last part reads host:channel:target:LUN, so host 6 appears in all three SCSI steps of
    // the path.
    const std::string sdb = readerUsb + "/1-3:1.0/host6/target6:0:0/6:0:0:0";
    r += UsbDevice(readerUsb, 1, 7, "0bda", "0129", "20120926571200000");
    r += ScsiDevice(sdb, "Generic-", "SD/MMC");
    r +=
        Disk(sdb + "/block/sdb", "sdb", "8:16", "15523840", true, false, {"usb-Generic-_SD_MMC_20120926571200000-0:0"});
    // An sd disk owns 16 minor numbers: sdb starts at 16, so sdb1 is 8:17, the device that
    // kCardMount mounts.
    r += Partition(sdb + "/block/sdb", "sdb1", "8:17", 1, {"usb-Generic-_SD_MMC_20120926571200000-0:0-part1"});
    r += Partition(sdb + "/block/sdb", "sdb2", "8:18", 2, {"usb-Generic-_SD_MMC_20120926571200000-0:0-part2"});

    // A two-slot reader without cards: one SCSI target, two LUNs.
    const std::string twoSlotUsb = std::string(kPci) + "/1-4";
    // Both slots share this path and differ only in the LUN, 7:0:0:0 and 7:0:0:1, which their
    // by-id names repeat as -0:0 and -0:1.
    const std::string target = twoSlotUsb + "/1-4:1.0/host7/target7:0:0";
    r += UsbDevice(twoSlotUsb, 1, 8, "05e3", "0749", "000000000819");
    r += ScsiDevice(target + "/7:0:0:0", "Generic", "STORAGE DEVICE");
    r += Disk(target + "/7:0:0:0/block/sdc", "sdc", "8:32", "0", true, false,
              {"usb-Generic_STORAGE_DEVICE_000000000819-0:0"});
    r += ScsiDevice(target + "/7:0:0:1", "Generic", "STORAGE DEVICE");
    r += Disk(target + "/7:0:0:1/block/sdd", "sdd", "8:48", "0", true, false,
              {"usb-Generic_STORAGE_DEVICE_000000000819-0:1"});

    // A USB stick: removable media, one LUN, a model that names no card.
    const std::string stickUsb = std::string(kPci) + "/1-5";
    const std::string sde = stickUsb + "/1-5:1.0/host8/target8:0:0/8:0:0:0";
    r += UsbDevice(stickUsb, 1, 9, "0781", "5567", "4C530001230101112233");
    r += ScsiDevice(sde, "SanDisk", "Cruzer Blade");
    r += Disk(sde + "/block/sde", "sde", "8:64", "30031872", true, false,
              {"usb-SanDisk_Cruzer_Blade_4C530001230101112233-0:0"});
    r += Partition(sde + "/block/sde", "sde1", "8:65", 1, {"usb-SanDisk_Cruzer_Blade_4C530001230101112233-0:0-part1"});

    // A card reader with a write-protected card.
    const std::string lockedUsb = std::string(kPci) + "/1-6";
    const std::string sdf = lockedUsb + "/1-6:1.0/host9/target9:0:0/9:0:0:0";
    r += UsbDevice(lockedUsb, 1, 10, "14cd", "125c", "812220121004");
    r += ScsiDevice(sdf, "Mass", "Card Reader");
    // The second flag sets ro=1, the one sign of the write protection; size and removable look
    // like any other card's.
    r += Disk(sdf + "/block/sdf", "sdf", "8:80", "7741440", true, true, {"usb-Mass_Card_Reader_812220121004-0:0"});

    // The vendor reader, usb-storage bound: its disk sdg.
    const std::string vendorUsb = std::string(kPci) + "/1-2";
    const std::string sdg = vendorUsb + "/1-2:1.0/host10/target10:0:0/10:0:0:0";
    // Vendor, product and serial make up the name the scan tests expect for the reader,
    // usb:1e3d:2022:CARVISK0001.
    r += UsbDevice(vendorUsb, 1, 5, "1e3d", "2022", "CARVISK0001");
    r += ScsiDevice(sdg, "Carvisk", "Reader");
    r += Disk(sdg + "/block/sdg", "sdg", "8:96", "16384", true, false, {"usb-Carvisk_Reader_CARVISK0001-0:0"});

    // USB SSDs and a SATA SSD in a USB enclosure, removable as some report themselves, whose model
    // names would pass a pattern such as *SD*.
    const struct {
        const char* port;
        // Serves as the SCSI host number too, so it must differ from the hosts used by the other
        // devices.
        int address;
        const char* vendor;
        const char* product;
        const char* model;
        const char* name;
        const char* dev;
        const char* partitionDev;
        const char* id;
    } ssds[] = {
        {"1-7", 11, "04e8", "61f5", "Portable SSD T5", "sdh", "8:112", "8:113",
         "usb-Samsung_Portable_SSD_T5_1234567890AB-0:0"},
        {"1-8", 12, "04e8", "4001", "PSSD T7", "sdi", "8:128", "8:129", "usb-Samsung_PSSD_T7_S5T2NS0R123456-0:0"},
        {"1-9", 13, "152d", "0578", "Samsung SSD 860", "sdj", "8:144", "8:145",
         "usb-Samsung_SSD_860_EVO_DD56419883F0D-0:0"},
    };
    for (const auto& ssd : ssds) {
        const std::string usb = std::string(kPci) + "/" + ssd.port;
        // For port 1-7 and address 11 this ends in /1-7/1-7:1.0/host11/target11:0:0/11:0:0:0.
        const std::string lun = usb + "/" + ssd.port + ":1.0/host" + std::to_string(ssd.address) + "/target" +
                                std::to_string(ssd.address) + ":0:0/" + std::to_string(ssd.address) + ":0:0:0";
        // No serial is passed, so these devices lack the attribute although their by-id names
        // contain one.
        r += UsbDevice(usb, 1, ssd.address, ssd.vendor, ssd.product, "");
        r += ScsiDevice(lun, "Samsung", ssd.model);
        r += Disk(lun + "/block/" + ssd.name, ssd.name, ssd.dev, "1953525168", true, false, {ssd.id});
        r += Partition(lun + "/block/" + ssd.name, std::string(ssd.name) + "1", ssd.partitionDev, 1,
                       {std::string(ssd.id) + "-part1"});
    }

    // A USB stick that also shows a CD-ROM LUN (its launcher): one target, two LUNs, the disk removable.
    const std::string cdStickUsb = std::string(kPci) + "/1-10";
    const std::string cdTarget = cdStickUsb + "/1-10:1.0/host14/target14:0:0";
    r += UsbDevice(cdStickUsb, 1, 14, "0781", "5406", "0774910DB5A0F5B3");
    // Type 5 marks LUN 0 as the CD-ROM; LUN 1 below takes the default 0. The disk therefore comes
    // second, with a by-id name ending in -0:1.
    r += ScsiDevice(cdTarget + "/14:0:0:0", "SanDisk", "U3 Cruzer Micro", 5);
    r += Disk(cdTarget + "/14:0:0:0/block/sr0", "sr0", "11:0", "16384", true, true,
              {"usb-SanDisk_U3_Cruzer_Micro_0774910DB5A0F5B3-0:0"});
    r += ScsiDevice(cdTarget + "/14:0:0:1", "SanDisk", "U3 Cruzer Micro");
    r += Disk(cdTarget + "/14:0:0:1/block/sdk", "sdk", "8:160", "15633408", true, false,
              {"usb-SanDisk_U3_Cruzer_Micro_0774910DB5A0F5B3-0:1"});

    // The built-in SD slot and the eMMC.
    const std::string mmc0 = "/devices/platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa";
    // The type attribute is what tells the slot's card from the eMMC below. Both disks report
    // removable=0, yet the tests expect the first as removable and the second as fixed.
    r += "P: " + mmc0 + "\nE: SUBSYSTEM=mmc\nA: type=SD\\n\nA: name=SD16G\\n\nA: serial=0x1234abcd\\n\n\n";
    r += Disk(mmc0 + "/block/mmcblk0", "mmcblk0", "179:0", "31116288", false, false, {"mmc-SD16G_0x1234abcd"});
    r += Partition(mmc0 + "/block/mmcblk0", "mmcblk0p1", "179:1", 1, {"mmc-SD16G_0x1234abcd-part1"});
    const std::string mmc1 = "/devices/platform/fe330000.mmc/mmc_host/mmc1/mmc1:0001";
    r += "P: " + mmc1 + "\nE: SUBSYSTEM=mmc\nA: type=MMC\\n\nA: name=DG4016\\n\nA: serial=0x9a8b7c6d\\n\n\n";
    r += Disk(mmc1 + "/block/mmcblk1", "mmcblk1", "179:32", "30535680", false, false, {"mmc-DG4016_0x9a8b7c6d"});
    r += Partition(mmc1 + "/block/mmcblk1", "mmcblk1p1", "179:33", 1, {"mmc-DG4016_0x9a8b7c6d-part1"});

    // A virtual device with no parent record, no links and size 0.
    r += Disk("/devices/virtual/block/loop0", "loop0", "7:0", "0", false, false, {});
    return r;
}

}  // namespace

MachineTestbed::MachineTestbed() {
    testbed_ = umockdev_testbed_new();
    // The returned string belongs to the caller, so it is copied into root_ and then freed.
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_, MachineRecord().c_str(), &error)) {
        // The message is read before g_clear_error frees it.
        std::fprintf(stderr, "testbed: %s\n", error != nullptr ? error->message : "?");
        g_clear_error(&error);
    }
    // Needs root_, so it cannot move above the lines that set it.
    SetMountInfo({kSystemRootMount});
}

MachineTestbed::~MachineTestbed() { g_object_unref(testbed_); }

void MachineTestbed::SetMountInfo(const std::vector<std::string>& lines) {
    // The right-hand path must stay relative: with a leading slash, operator/ would drop root_ and
    // name the real /proc.
    const std::filesystem::path file = std::filesystem::path(root_) / "proc/self/mountinfo";
    std::filesystem::create_directories(file.parent_path());
    // Each call replaces the whole table. A test that mounts the card must pass kSystemRootMount
    // again, or the root mount is gone.
    std::ofstream out(file, std::ios::trunc);
    // Present even for an empty list, so the table is never blank. Its device 0:19 matches none of
    // the mocked disks.
    out << "21 1 0:19 / /run rw,relatime shared:2 - tmpfs tmpfs rw\n";
    for (const std::string& line : lines) out << line << "\n";
}

}  // namespace carvisk::test
