// The shared library as a host program reaches it: loaded by file name (CARVISK_LIBRARY_FILE) from the
// test program's folder, every export bound by name. Fixtures of host-style tests derive from this.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"

namespace carvisk::test {

class HostLibraryTest : public ::testing::Test {
protected:
    void Load() {
        const std::wstring path = platform::ExecutableFolder() + platform::PathSeparator() +
                                  platform::SystemTextToUtf16(CARVISK_LIBRARY_FILE);
        std::string error;
        library_ = platform::LoadDynamicLibrary(path, error);
        ASSERT_NE(library_, nullptr) << error;
    }

    template <typename Function>
    Function Bind(const char* name) {
        void* symbol = library_->Symbol(name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function>(symbol);
    }

    std::unique_ptr<platform::DynamicLibrary> library_;
};

// Binds an export of carvisk.h by its name, with the declared type.
#define CARVISK_BIND(name) Bind<decltype(&::name)>(#name)

}  // namespace carvisk::test
