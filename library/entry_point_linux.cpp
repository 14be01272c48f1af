// Load-time entry of libcarvisk.so (only compiled into the shared library).
#include "library/process_session.h"

namespace {

__attribute__((constructor)) void CarviskLibraryLoaded() { carvisk::RunEntryRoutine(); }

}  // namespace
