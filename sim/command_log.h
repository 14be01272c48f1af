// What a simulated device was asked to do, in order: tests read it to prove a sequence of commands,
// other processes can follow it in a log file.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace carvisk::sim {

struct CommandLogEntry {
    std::string what;         // "READ(10)", "WRITE(10)", "READ CAPACITY(10)", "F8 0B", "LOCK", ...
    std::uint64_t lba = 0;    // first sector, 0 when the command has none
    std::uint32_t length = 0; // bytes of the data phase
    int mode = 0;             // the card's mode when the command arrived (0, 2 or 3)
    bool ok = true;           // the command succeeded
};

class CommandLog {
public:
    // filePath empty: memory only. Otherwise every entry is also appended to that file as one line
    // "what lba length mode ok".
    explicit CommandLog(std::string filePath = {});
    void Add(CommandLogEntry entry);
    std::vector<CommandLogEntry> Entries() const;
    void Clear();

private:
    std::string filePath_;
    mutable std::mutex mutex_;
    std::vector<CommandLogEntry> entries_;
};

}  // namespace carvisk::sim
