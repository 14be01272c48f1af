// A small file shared by every process that simulates the same card image: an advisory lock across
// processes (flock on Linux, LockFileEx on Windows) and whole-file reads and writes through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace carvisk::sim {

class SharedFile {
public:
    // Opens (creating when missing) the file; an unusable path leaves the object closed, and every
    // operation then fails.
    explicit SharedFile(const std::string& path);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    bool IsOpen() const;
    // Exclusive lock: Lock waits for it, TryLock gives up at once when another holder has it.
    bool Lock();
    bool TryLock();
    void Unlock();
    // The file's whole content (empty when it holds nothing yet), and replacing it.
    std::vector<std::uint8_t> ReadAll();
    bool WriteAll(const std::vector<std::uint8_t>& bytes);

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

}  // namespace carvisk::sim
