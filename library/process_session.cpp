#include "library/process_session.h"

#include "platform/platform.h"

namespace carvisk {

Session& ProcessSession() {
    // The backend is chosen before the session exists, so it is destroyed after it: a host that
    // unloads without CloseDeviceHandle still has its drive unlocked through a live backend.
    static const bool backendFirst = (platform::CurrentBackend(), true);
    (void)backendFirst;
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
