// Kept out of the unity build and away from <dirent.h>: a 32-bit build with 64-bit file offsets
// renames readdir there, and this file must define both names the C++ library may call.
#include "readdir_fault.h"

#include <dlfcn.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_callsLeft{0};
std::atomic<bool> g_failed{false};

using ReaddirFunction = void* (*)(void*);

// True when this call is to fail (and then sets errno as readdir does).
bool FailThisCall() {
    if (!g_armed || g_callsLeft.fetch_sub(1) > 0) return false;
    g_failed = true;
    errno = EIO;
    return true;
}

}  // namespace

// Visible to the C++ library: the project builds with hidden symbols by default.
extern "C" __attribute__((visibility("default"))) void* readdir(void* dir) {
    static const auto next = reinterpret_cast<ReaddirFunction>(::dlsym(RTLD_NEXT, "readdir"));
    return FailThisCall() ? nullptr : next(dir);
}

extern "C" __attribute__((visibility("default"))) void* readdir64(void* dir) {
    static const auto next = reinterpret_cast<ReaddirFunction>(::dlsym(RTLD_NEXT, "readdir64"));
    return FailThisCall() ? nullptr : next(dir);
}

namespace carvisk::testing {

ReaddirFault::ReaddirFault(int callsThatPass) {
    g_failed = false;
    g_callsLeft = callsThatPass;
    g_armed = true;
}

ReaddirFault::~ReaddirFault() { g_armed = false; }

bool ReaddirFault::Failed() const { return g_failed; }

}  // namespace carvisk::testing
