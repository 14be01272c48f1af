// Where the library finds `config` when the host names none: beside the host program first (a
// bundled host keeps its own), then the system-wide file that installed hosts in /usr/bin rely on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "common/error.h"
#include "library/library_config.h"
#include "library/library_state.h"
#include "platform/platform.h"
#include "support/config_files.h"

namespace carvisk {
namespace {

// The real file service, with the system-wide configuration file moved into the test's folder.
class RedirectedFiles final : public platform::FileService {
public:
    RedirectedFiles(platform::FileService& real, std::wstring systemFile)
        : real_(real), systemFile_(std::move(systemFile)) {}

    platform::Status Open(const std::wstring& path, std::uint32_t access, platform::Disposition disposition,
                          std::uint32_t flags, std::uint32_t share, std::unique_ptr<platform::File>& out) override {
        return real_.Open(Map(path), access, disposition, flags, share, out);
    }
    platform::Status Delete(const std::wstring& path) override { return real_.Delete(Map(path)); }
    bool Exists(const std::wstring& path) override { return real_.Exists(Map(path)); }
    platform::Status MakeFolder(const std::wstring& path) override { return real_.MakeFolder(Map(path)); }

private:
    std::wstring Map(const std::wstring& path) const { return path == kSystemConfigFile ? systemFile_ : path; }

    platform::FileService& real_;
    std::wstring systemFile_;
};

TEST(ConfigLocation, BesideTheHostFirstThenTheSystemFile) {
    if (std::wstring(kSystemConfigFile).empty()) GTEST_SKIP() << "no system-wide configuration on this system";
    test::TempFolder folder;
    const std::filesystem::path host = folder / "bin";
    const std::filesystem::path system = folder / "etc-config";
    std::filesystem::create_directories(host);
    RedirectedFiles files(platform::CurrentBackend().Files(), test::WidePath(system));

    struct Case {
        bool beside;
        bool systemWide;
        std::int32_t vendorId;  // 0: the load fails
    };
    const Case cases[] = {{true, true, 12}, {false, true, 7}, {true, false, 12}, {false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "beside " << c.beside << ", system-wide " << c.systemWide);
        std::filesystem::remove(host / "config");
        std::filesystem::remove(system);
        if (c.beside) test::WriteScrambledConfig(host / "config", L"[Authorization]\r\nVendor ID=12;\r\n");
        if (c.systemWide) test::WriteScrambledConfig(system, L"[Authorization]\r\nVendor ID=7;\r\n");
        CLibraryState state;
        state.HostFolder = test::WidePath(host);
        const std::wstring beside = test::WidePath(host / "config");
        EXPECT_EQ(ConfigFilePath(files, state), c.beside || !c.systemWide ? beside : kSystemConfigFile);
        if (c.vendorId != 0) {
            LoadLibraryConfig(files, state);
            EXPECT_EQ(state.VendorId, c.vendorId);
        } else {
            // Reported as missing, where the integrator is expected to put it.
            try {
                LoadLibraryConfig(files, state);
                ADD_FAILURE() << "loaded without any file";
            } catch (const CError& e) {
                EXPECT_EQ(e.GetCodes() & 0xFFFFFFFFu, 0x4000u);
            }
        }
    }
}

TEST(ConfigLocation, AConfigPathIsTakenAsItIs) {
    test::TempFolder folder;
    RedirectedFiles files(platform::CurrentBackend().Files(), test::WidePath(folder / "etc-config"));
    test::WriteScrambledConfig(folder / "etc-config", L"[Authorization]\r\nVendor ID=7;\r\n");
    CLibraryState state;
    state.HostFolder = test::WidePath(folder.Path());
    state.ConfigPath = test::NarrowPath(folder / "elsewhere");
    EXPECT_EQ(ConfigFilePath(files, state), test::WidePath(folder / "elsewhere"));
}

}  // namespace
}  // namespace carvisk
