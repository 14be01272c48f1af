// The machine's own disk for the testbeds: the root file system lives on its second partition. A root
// that rests on no known disk leaves the system's disks undetermined, and every disk is then refused.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace carvisk::test {

inline std::string SystemDiskRecord() {
    const std::string sda = "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    return "P: " + sda +
           "/sda2\nN: sda2\nE: SUBSYSTEM=block\nE: DEVTYPE=partition\nE: DEVNAME=/dev/sda2\n"
           "A: dev=8:2\\n\nA: partition=2\\n\n\n"
           "P: " +
           sda +
           "\nN: sda\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/sda\nA: dev=8:0\\n\nA: removable=0\\n\n\n";
}

// The testbed's /proc/self/mountinfo: the root on the system disk, then `lines`.
inline void WriteMountInfo(const std::string& testbedRoot, const std::vector<std::string>& lines) {
    const std::filesystem::path file = std::filesystem::path(testbedRoot) / "proc/self/mountinfo";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::trunc);
    out << "21 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n";
    for (const std::string& line : lines) out << line << "\n";
}

}  // namespace carvisk::test
