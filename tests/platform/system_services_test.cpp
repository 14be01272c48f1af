// Time, paths, page memory, processor times and shared libraries of the native system.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "platform/platform.h"

namespace carvisk::platform {
namespace {

TEST(SystemServices, ExecutableFolderHoldsTheRunningProgram) {
    const std::wstring folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    // Callers add their own separator before a file name, as the checks below do.
    EXPECT_NE(folder.back(), PathSeparator());
    auto backend = MakeNativeBackend();
    EXPECT_TRUE(backend->Files().Exists(folder));
#ifdef _WIN32
    EXPECT_TRUE(backend->Files().Exists(folder + L"\\carvisk_platform_tests.exe"));
#else
    EXPECT_TRUE(backend->Files().Exists(folder + L"/carvisk_platform_tests"));
#endif
}

TEST(SystemServices, LocalTimeIsACalendarDate) {
    const LocalTime now = CurrentLocalTime();
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.minute, 59);
    // 60 is allowed because a leap second can be reported as second 60.
    EXPECT_LE(now.second, 60);
}

TEST(SystemServices, PagesAreAlignedWritableAndZeroRequestsGiveNull) {
    auto* pages = static_cast<unsigned char*>(AllocatePages(3 * 4096));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages) % 4096, 0u);
    pages[0] = 1;
    // Index 12287 is the last byte of the three pages, so both ends of the block are shown to be
    // writable.
    pages[3 * 4096 - 1] = 2;
    FreePages(pages, 3 * 4096);
    EXPECT_EQ(AllocatePages(0), nullptr);
    // Freeing null with size 0 is accepted, so the result of a zero request can be passed back
    // without a check.
    FreePages(nullptr, 0);
}

TEST(SystemServices, FirstProcessorTimesAdvanceAndKernelTimeIncludesIdle) {
    auto source = OpenProcessorTimes();
    ASSERT_NE(source, nullptr);
    ProcessorTimes first, second;
    ASSERT_TRUE(source->Sample(first));
    SleepMs(30);
    ASSERT_TRUE(source->Sample(second));
    // Equal values are allowed: the system may count in ticks too coarse for every counter to move
    // within 30 ms.
    EXPECT_GE(second.idle, first.idle);
    EXPECT_GE(second.kernel, first.kernel);
    EXPECT_GE(second.user, first.user);
    // Kernel time contains idle time, so busy time is kernel plus user minus idle; adding idle on
    // top would count it twice.
    EXPECT_GE(first.kernel, first.idle);
}

TEST(SystemServices, LibrariesLoadAndMissingOnesSayWhy) {
    std::string error;
#ifdef _WIN32
    auto library = LoadDynamicLibrary(L"kernel32.dll", error);
    const char* symbol = "GetTickCount";
#else
    auto library = LoadDynamicLibrary(L"libc.so.6", error);
    const char* symbol = "strlen";
#endif
    ASSERT_NE(library, nullptr) << error;
    EXPECT_NE(library->Symbol(symbol), nullptr);
    // A missing symbol is reported as null and the library stays loaded, so callers must check
    // each symbol before calling it.
    EXPECT_EQ(library->Symbol("carvisk_no_such_symbol"), nullptr);

    EXPECT_EQ(LoadDynamicLibrary(L"carvisk-no-such-library-9.dll", error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace carvisk::platform
