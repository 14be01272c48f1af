// Helpers of the tool's core tests: the process environment, a library stand-in whose exports are
// plain functions of the test, and the simulated worlds.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "tests/support/process_environment.h"

namespace carvisk::tool::test {

using carvisk::test::SetEnvironment;

inline std::string DemoWorldPath() {
    return platform::Utf16ToSystemText(platform::ExecutableFolder() + platform::PathSeparator() + L"world.json");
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
