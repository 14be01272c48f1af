// Entry routine of Carvisk.dll (only compiled into the shared library). It runs on every loader
// notification alike, so thread attach and detach apply the configuration again too.
#include "library/process_session.h"

extern "C" int __stdcall DllMain(void* /*module*/, unsigned long /*reason*/, void* /*reserved*/) {
    carvisk::RunEntryRoutine();
    return 1;
}
