// The small file system of a simulated volume. Its directory lives in this process; the file data
// lives in the card's sectors, so the card firmware sees every file write as sector writes: whole
// clusters, with a partly written cluster read first and written back in full (padded), and
// neighbouring clusters merged into multi-sector writes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/platform.h"
#include "sim/sim_drive.h"

namespace carvisk::platform::simfs {

struct FileNode;
struct FileSystemState;

// The id a simulated drive's file system and every file on it report (File::FileSystemId).
std::uint64_t SimFileSystemId(const std::wstring& driveName);

class SimFileSystem {
public:
    explicit SimFileSystem(std::shared_ptr<sim::SimDrive> drive);

    // `relative` is the path below the root folder, separators '\' or '/'.
    Status Open(const std::wstring& relative, std::uint32_t access, Disposition disposition, std::uint32_t flags,
                std::uint32_t share, std::unique_ptr<File>& out);
    Status Delete(const std::wstring& relative);
    bool Exists(const std::wstring& relative);
    Status MakeFolder(const std::wstring& relative);
    // Bytes that files hold (whole clusters).
    std::uint64_t UsedBytes() const;

private:
    std::shared_ptr<FileSystemState> state_;
};

}  // namespace carvisk::platform::simfs
