// The one session behind the exported C functions; created on first use, destroyed at unload.
#pragma once

#include "library/host_api.h"
#include "library/session.h"

namespace carvisk {

Session& ProcessSession();
// The exported functions' view of that session.
HostApi& ProcessHostApi();

// The entry routine: HostFolder and the configuration, failures kept as the last error.
void RunEntryRoutine() noexcept;

}  // namespace carvisk
