#include "cli/textfile.h"

#include <fstream>
#include <sstream>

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
    // The collector (node_exporter) runs as its own user: the file is readable by others. The
    // temporary name is random and made exclusively, so a link planted in the folder changes nothing.
    const platform::Status status = platform::WriteFileDurably(path, content, true);
    if (status != platform::Status::Ok) {
        error = std::string("cannot write the file (") + platform::StatusName(status) + ")";
        return false;
    }
    return true;
}

}  // namespace carvisk::cli
