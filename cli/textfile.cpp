#include "cli/textfile.h"

#include <fstream>
#include <sstream>

#include "cli/console.h"
#include "platform/platform.h"

namespace carvisk::cli {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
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
