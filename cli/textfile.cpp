#include "cli/textfile.h"

#include "cli/console.h"
#include "platform/platform.h"

namespace carvisk::cli {

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    platform::ReadRegularFile(path, kMaxReadBackBytes, bytes);
    return bytes;
}

bool CheckOutputFile(const std::string& path, std::string& error) {
    std::string reason;
    if (platform::CheckOutputFile(path, &reason) == platform::Status::Ok) return true;
    error = "cannot write " + path + ": " + reason;
    return false;
}

bool WriteFileAtomically(const std::string& path, const std::string& content, std::string& error) {
    if (path == "-") {
        if (WriteOutput(content)) return true;
        error = "standard output could not be written";
        return false;
    }
    // The collector (node_exporter) runs as its own user: the file is readable by others. The
    // temporary name is random and made exclusively, so a link planted in the folder changes nothing.
    std::string reason;
    if (platform::WriteFileDurably(path, content, true, &reason) != platform::Status::Ok) {
        error = "cannot write " + path + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace carvisk::cli
