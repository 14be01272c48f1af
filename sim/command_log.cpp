#include "sim/command_log.h"

#include <fstream>

namespace carvisk::sim {

namespace {
// The in-memory log keeps the most recent entries only, so a long benchmark cannot exhaust memory.
constexpr std::size_t kMaxEntries = 1u << 20;
}  // namespace

CommandLog::CommandLog(std::string filePath) : filePath_(std::move(filePath)) {}

void CommandLog::Add(CommandLogEntry entry) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!filePath_.empty()) {
        std::ofstream file(filePath_, std::ios::app);
        file << entry.what << ' ' << entry.lba << ' ' << entry.length << ' ' << entry.mode << ' '
             << (entry.ok ? "ok" : "failed") << '\n';
    }
    if (entries_.size() == kMaxEntries) entries_.erase(entries_.begin(), entries_.begin() + kMaxEntries / 2);
    entries_.push_back(std::move(entry));
}

std::vector<CommandLogEntry> CommandLog::Entries() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_;
}

void CommandLog::Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    entries_.clear();
}

}  // namespace carvisk::sim
