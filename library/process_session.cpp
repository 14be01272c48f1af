#include "library/process_session.h"

#include "platform/platform.h"

namespace carvisk {

Session& ProcessSession() {
    static Session session;
    return session;
}

void RunEntryRoutine() noexcept {
    try {
        ProcessSession().Start(platform::ExecutableFolder());
    } catch (...) {
        // Start keeps its own failures; an allocation failure here must not reach the loader.
    }
}

}  // namespace carvisk
