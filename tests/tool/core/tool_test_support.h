// Helpers of the tool's core tests: the process environment, a library stand-in whose exports are
// plain functions of the test, and the simulated worlds.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace carvisk::tool::test {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline std::string DemoWorldPath() {
    return platform::Utf16ToNarrow(platform::ExecutableFolder() + platform::PathSeparator() + L"world.json");
}
inline std::string DetectionWorldPath() { return std::string(CARVISK_TEST_DATA_DIR) + "/detection_world.json"; }

// A loaded "library" made of the test's own functions, looked up by name.
class FakeLibrary : public platform::DynamicLibrary {
public:
    explicit FakeLibrary(std::map<std::string, void*> symbols) : symbols_(std::move(symbols)) {}
    void* Symbol(const char* name) override {
        const auto found = symbols_.find(name);
        return found == symbols_.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, void*> symbols_;
};

}  // namespace carvisk::tool::test
