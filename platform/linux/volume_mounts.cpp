/*
 * Turns the kernel's mount table into MountEntry records and answers which mount belongs to a
 * device number. ReadMountInfo takes a fresh snapshot on each call and passes it to
 * ParseMountInfo, which splits every line into fields, checks the device number and decodes
 * escapes. FindMount then searches such a snapshot and returns a pointer into it. Nothing is
 * cached, so a later mount shows up in a new read alone.
 */
#include "platform/linux/volume_mounts.h"

#include <fstream>
#include <sstream>

namespace carvisk::platform::native {

namespace {

// The views point into `line`, so they are valid while its text lives. Runs of spaces count as one
// separator and give no empty fields.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        const std::size_t end = line.find(' ', pos);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > pos) fields.push_back(line.substr(pos, stop - pos));
        pos = stop;
    }
    return fields;
}

}  // namespace

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string DecodeMountEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
            // The first digit stops at 3 so that the value fits a byte: \377 is 255. For \040 the
            // sum is 0*64 + 4*8 + 0 = 32, a space. A backslash without three such digits is copied
            // as it is.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

namespace {

// Compares whole comma-separated items, so "ro" is not found in "rw,errors=remount-ro".
bool HasOption(std::string_view options, std::string_view option) {
    std::size_t pos = 0;
    while (pos <= options.size()) {
        const std::size_t end = options.find(',', pos);
        const std::size_t stop = end == std::string_view::npos ? options.size() : end;
        if (options.substr(pos, stop - pos) == option) return true;
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    return false;
}

bool ParseDevice(std::string_view text, unsigned& major, unsigned& minor) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= text.size()) return false;
    auto number = [](std::string_view digits, unsigned& value) {
        // Nine digits stay below 2^32, so the sum cannot overflow a 32-bit unsigned.
        if (digits.size() > 9) return false;
        value = 0;
        for (char ch : digits) {
            if (ch < '0' || ch > '9') return false;
            value = value * 10 + static_cast<unsigned>(ch - '0');
        }
        return true;
    };
    return number(text.substr(0, colon), major) && number(text.substr(colon + 1), minor);
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::string_view line = text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;

        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string_view> fields = SplitFields(line);
        // Six fixed fields come first and a varying number of optional ones follow, so the "-" has
        // to be searched for from index 6. In "36 35 8:17 / /mnt/card ro shared:1 - vfat /dev/sdb1
        // rw" it is field 7, the type field 8 and the source field 9.
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        if (fields.size() < 7 || separator + 2 >= fields.size()) continue;
        MountEntry entry;
        if (!ParseDevice(fields[2], entry.major, entry.minor)) continue;
        entry.mountPoint = DecodeMountEscapes(fields[4]);
        entry.fileSystemType = std::string(fields[separator + 1]);
        entry.source = DecodeMountEscapes(fields[separator + 2]);
        const std::string_view superOptions = separator + 3 < fields.size() ? fields[separator + 3] : "";
        // Either level is enough: field 5 holds the options of this mount, the super options those
        // of the file system itself, and a writable file system can be mounted read-only.
        entry.readOnly = HasOption(fields[5], "ro") || HasOption(superOptions, "ro");
        entry.superOptions = std::string(superOptions);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> ReadMountInfo() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

// The pointer refers into `mounts` and dies with that vector. With several mounts of one device,
// the first in table order wins.
const MountEntry* FindMount(const std::vector<MountEntry>& mounts, unsigned major, unsigned minor) {
    for (const MountEntry& entry : mounts) {
        if (entry.major == major && entry.minor == minor) return &entry;
    }
    return nullptr;
}

std::wstring FileSystemDisplayName(const std::string& type) {
    if (type == "vfat" || type == "msdos") return L"FAT32";
    if (type == "exfat") return L"exFAT";
    if (type == "ntfs" || type == "ntfs3") return L"NTFS";
    std::wstring wide;
    // The step through unsigned char keeps bytes above 0x7F from turning into negative values when
    // widened.
    for (char ch : type) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(ch)));
    return wide;
}

}  // namespace carvisk::platform::native
