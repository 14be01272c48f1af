// The mounted file systems of the process, from /proc/self/mountinfo: which device is mounted where,
// with which file system, read-only or not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace carvisk::platform::native {

struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;  // with the octal escapes (\040 and the like) decoded
    std::string fileSystemType;
    std::string source;
    bool readOnly = false;     // the mount or its super block is read-only
    std::string superOptions;  // as mountinfo writes them, escapes kept (overlay layers are in here)
};

// Text with mountinfo's \ooo escapes decoded.
std::string DecodeMountEscapes(std::string_view text);

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The entries of this process (empty when /proc is not there).
std::vector<MountEntry> ReadMountInfo();

// The first entry mounted from device major:minor, or null.
const MountEntry* FindMount(const std::vector<MountEntry>& mounts, unsigned major, unsigned minor);

// The name Windows would show for a Linux file system type ("vfat" -> "FAT32", "ntfs3" -> "NTFS", ...).
std::wstring FileSystemDisplayName(const std::string& type);

}  // namespace carvisk::platform::native
