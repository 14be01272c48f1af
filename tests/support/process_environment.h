// The test process's environment: what a test sets here, the library and the tool read as a user's.
#pragma once

#include <cstdlib>
#include <string>

namespace carvisk::test {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// No system-wide configuration, whatever the machine has installed in /etc.
inline void WithoutSystemConfig() { SetEnvironment("CARVISK_SYSTEM_CONFIG", ""); }

}  // namespace carvisk::test
