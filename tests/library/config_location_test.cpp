// Where the library finds `config` when the host names none: beside the host program first (a
// bundled host keeps its own), then the system-wide file that installed hosts in /usr/bin rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/error.h"
#include "common/system_config.h"
#include "library/library_config.h"
#include "library/library_state.h"
#include "platform/platform.h"
#include "support/config_files.h"
#include "tests/support/process_environment.h"

namespace carvisk {
namespace {

TEST(ConfigLocation, BesideTheHostFirstThenTheSystemFile) {
    // One temporary folder serves all four cases, with the host in "bin" and the system-wide file
    // next to it.
    test::TempFolder folder;
    const std::filesystem::path host = folder / "bin";
    const std::filesystem::path system = folder / "etc-config";
    std::filesystem::create_directories(host);
    // Points the system-wide lookup into the temporary folder, so a file installed on the machine
    // running the test cannot decide a case.
    test::SetEnvironment("CARVISK_SYSTEM_CONFIG", test::NarrowPath(system));
    platform::FileService& files = platform::CurrentBackend().Files();

    struct Case {
        bool beside;
        bool systemWide;
        std::int32_t vendorId;  // 0: the load fails
    };
    // The vendor number tells which file was read: 12 is written only beside the host and 7 only
    // system-wide. With both present, 12 shows that the host's own file wins.
    const Case cases[] = {{true, true, 12}, {false, true, 7}, {true, false, 12}, {false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "beside " << c.beside << ", system-wide " << c.systemWide);
        // The files of the case before would still lie here, and case two would then load 12
        // instead of 7. Removing a file that does not exist is no error for this call.
        std::filesystem::remove(host / "config");
        std::filesystem::remove(system);
        if (c.beside) test::WriteScrambledConfig(host / "config", L"[Authorization]\r\nVendor ID=12;\r\n");
        if (c.systemWide) test::WriteScrambledConfig(system, L"[Authorization]\r\nVendor ID=7;\r\n");
        CLibraryState state;
        state.HostFolder = test::WidePath(host);
        const std::wstring beside = test::WidePath(host / "config");
        // The system-wide path is chosen only if that file exists and the host has none. With
        // neither file the answer is still the path beside the host, although nothing is there.
        EXPECT_EQ(ConfigFilePath(files, state), c.beside || !c.systemWide ? beside : test::WidePath(system));
        if (c.vendorId != 0) {
            LoadLibraryConfig(files, state);
            EXPECT_EQ(state.VendorId, c.vendorId);
        } else {
            // Reported as missing, where the integrator is expected to put it.
            try {
                LoadLibraryConfig(files, state);
                ADD_FAILURE() << "loaded without any file";
            } catch (const CError& e) {
                // Only the low 32 bits are compared, so the check says nothing about the upper
                // half of the code.
                EXPECT_EQ(e.GetCodes() & 0xFFFFFFFFu, 0x4000u);
            }
        }
    }
}

TEST(ConfigLocation, AConfigPathIsTakenAsItIs) {
    test::TempFolder folder;
    test::SetEnvironment("CARVISK_SYSTEM_CONFIG", test::NarrowPath(folder / "etc-config"));
    platform::FileService& files = platform::CurrentBackend().Files();
    test::WriteScrambledConfig(folder / "etc-config", L"[Authorization]\r\nVendor ID=7;\r\n");
    CLibraryState state;
    state.HostFolder = test::WidePath(folder.Path());
    // No file "elsewhere" is ever written, while the system-wide one exists. The path must come
    // back even so: a path set by the host is neither checked for existence nor replaced by a
    // fallback.
    state.ConfigPath = test::NarrowPath(folder / "elsewhere");
    EXPECT_EQ(ConfigFilePath(files, state), test::WidePath(folder / "elsewhere"));
}

TEST(ConfigLocation, AnEmptySystemConfigNamesNone) {
    test::TempFolder folder;
    // The variable is set but empty, which differs from the cases above, where it holds a path.
    // With no system-wide candidate left, the path beside the host is returned without a file
    // being there.
    test::SetEnvironment("CARVISK_SYSTEM_CONFIG", "");
    EXPECT_EQ(SystemConfigFile(), L"");
    CLibraryState state;
    state.HostFolder = test::WidePath(folder.Path());
    EXPECT_EQ(ConfigFilePath(platform::CurrentBackend().Files(), state), test::WidePath(folder / "config"));
}

}  // namespace
}  // namespace carvisk
