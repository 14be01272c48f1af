#include "library/process_session.h"

#include "platform/platform.h"

namespace carvisk {

Session& ProcessSession() {
    // The backend is chosen before the session exists, so it is destroyed after it: a host that
    // unloads without CloseDeviceHandle still has its drive unlocked through a live backend.
    static Session session(platform::CurrentBackend());
    return session;
}

HostApi& ProcessHostApi() {
    static HostApi api(ProcessSession());
    return api;
}

void RunEntryRoutine() noexcept {
    try {
        ProcessSession().Start(platform::ExecutableFolder());
    } catch (...) {
        // Start keeps its own failures; an allocation failure here must not reach the loader.
    }
}

}  // namespace carvisk
