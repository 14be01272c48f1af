// Placeholder until the simulated world is built: a named world cannot be served yet.
#include "platform/platform.h"

namespace carvisk::platform {

std::unique_ptr<Backend> MakeSimBackend(const std::string& worldPath, std::string& error) {
    error = "simulated worlds are not supported by this build (" + worldPath + ")";
    return nullptr;
}

}  // namespace carvisk::platform
