#include "library/process_session.h"

#include <memory>

#include "common/error.h"
#include "library/transport/command_trace.h"
#include "platform/platform.h"

namespace carvisk {
namespace {

// CARVISK_TRACE names a file that records every device command of this process, for a bug report
// from a host of the library. A host has nowhere to show a trace file that cannot be created, so
// the library then works untraced.
platform::Backend& ProcessBackend() {
    static std::unique_ptr<TracedBackend> backend = [] {
        try {
            return std::make_unique<TracedBackend>(platform::CurrentBackend(), TraceFileFromEnvironment());
        } catch (const CError&) {
            return std::make_unique<TracedBackend>(platform::CurrentBackend(), std::wstring());
        }
    }();
    return backend->Get();
}

}  // namespace

Session& ProcessSession() {
    // The backend is chosen before the session exists, so it is destroyed after it: a host that
    // unloads without CloseDeviceHandle still has its drive unlocked through a live backend.
    static Session session(ProcessBackend());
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
