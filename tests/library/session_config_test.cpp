/*
 * Follows configuration files through a session: Start reads the one beside the host,
 * SetConfigPath loads another, and both leave their results in the session's state. The host
 * interface built on the same session is used to read errors and the version text. Together the
 * tests fix what a load replaces, what it keeps when keys are missing, and what survives a
 * failure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "library/host_api.h"
#include "library/library_config.h"
#include "library/session.h"
#include "support/config_files.h"
#include "tests/support/process_environment.h"

namespace carvisk {
namespace {

class SessionConfig : public ::testing::Test {
protected:
    // A system-wide file on the test machine would otherwise stand in for the one missing beside
    // the host, and the no-config case would load it.
    void SetUp() override { test::WithoutSystemConfig(); }
    test::TempFolder folder;
    // Must stay declared before api, which is constructed from it: members are built in the order
    // they are declared.
    Session session;
    HostApi api{session};

    // Returns the narrow path that SetConfigPath takes, so a test can write a file and load it in
    // one expression.
    std::string Write(const char* name, const std::wstring& text) {
        test::WriteScrambledConfig(folder / name, text);
        return test::NarrowPath(folder / name);
    }
};

// Vendor ID 12 selects the SMART entry with key 12, so "AAAAAAAA" under key 3 must not be taken.
// The quotes around the SDK name are not part of the loaded value.
const wchar_t* const kFullConfig =
    L"[Authorization]\r\nVendor ID=12;\r\n"
    L"[SMART Entry]\r\n3=AAAAAAAA;\r\n12=KEY12AB!;\r\n"
    L"[Version]\r\nSMART Version Support=3;\r\nExternel SDK Name=\"Partner SDK 2.1\";\r\n"
    L"Use Externel SDK Name=1;\r\n";

TEST_F(SessionConfig, StartWithoutConfigKeepsTheErrorAndDefaults) {
    session.Start(test::WidePath(folder.Path()));
    EXPECT_EQ(api.GetErrorCode() & 0xFFFFFFFFu, 0x4000u);
    EXPECT_STREQ(api.GetErrorMessage(), "config file not exist.");
    EXPECT_EQ(session.State().HostFolder, test::WidePath(folder.Path()));
    EXPECT_TRUE(session.State().SmartEntry.empty());
    EXPECT_EQ(session.State().SmartVersion, 2);
    EXPECT_STREQ(api.GetLibraryVersion(), "4730.2.0.0.220");
}

TEST_F(SessionConfig, StartReadsConfigBesideTheHost) {
    Write("config", kFullConfig);
    session.Start(test::WidePath(folder.Path()));
    EXPECT_EQ(api.GetErrorCode(), 0xFFFFFFFFFFFFFFFFull);  // untouched by a good load
    const CLibraryState& s = session.State();
    EXPECT_EQ(s.VendorId, 12);
    EXPECT_EQ(s.SmartEntry, L"KEY12AB!");
    EXPECT_EQ(s.SmartVersion, 3);
    EXPECT_EQ(s.ExternalSdkName, L"Partner SDK 2.1");
    EXPECT_TRUE(s.UseExternalSdkName);
    EXPECT_STREQ(api.GetLibraryVersion(), "Partner SDK 2.1");
}

TEST_F(SessionConfig, MissingKeysKeepTheCurrentValues) {
    ASSERT_EQ(session.SetConfigPath(Write("full", kFullConfig)), 0);
    session.SetSmartVersion(5);
    // The vendor number may also be written in hex. The SMART entry is the exception to keeping
    // old values: it is looked up anew for vendor 3 and becomes empty, while version and SDK name
    // stay.
    ASSERT_EQ(session.SetConfigPath(Write("sparse", L"[Authorization]\r\nVendor ID=0x3;\r\n")), 0);
    // A reference, so the checks after the next load see the new state through it.
    const CLibraryState& s = session.State();
    EXPECT_EQ(s.VendorId, 3);
    EXPECT_TRUE(s.SmartEntry.empty());  // no key "3" in this file
    EXPECT_EQ(s.SmartVersion, 5);
    EXPECT_EQ(s.ExternalSdkName, L"Partner SDK 2.1");
    EXPECT_TRUE(s.UseExternalSdkName);

    ASSERT_EQ(session.SetConfigPath(Write("off",
                                          L"[Authorization]\r\nVendor ID=3;\r\n[Version]\r\n"
                                          L"Use Externel SDK Name=0;\r\nSMART Version Support=x;\r\n")),
              0);
    EXPECT_FALSE(s.UseExternalSdkName);
    EXPECT_EQ(s.SmartVersion, 5);  // unreadable number: default, which is the current value
    // The SDK name is still stored, but with the flag off the built-in text is used, carrying the
    // kept version 5.
    EXPECT_STREQ(api.GetLibraryVersion(), "4730.5.0.0.220");
}

TEST_F(SessionConfig, FailedLoadsChangeNoSetting) {
    ASSERT_EQ(session.SetConfigPath(Write("full", kFullConfig)), 0);
    // Has to be a copy: a reference would follow the state and compare it with itself.
    const CLibraryState before = session.State();
    struct Case {
        std::string path;
        std::uint32_t code;
    };
    // The files are written while this table is built. A missing section gives 0x5001, a missing
    // vendor key 0x5002 and a vendor that is no number 0x5003.
    const Case cases[] = {
        {test::NarrowPath(folder / "absent"), 0x4000},
        {Write("novendor", L"[Authorization]\r\n[Version]\r\nSMART Version Support=2;\r\n"), 0x5002},
        {Write("badvendor", L"[Authorization]\r\nVendor ID=twelve;\r\n"), 0x5003},
        {Write("nosection", L"[Version]\r\nSMART Version Support=2;\r\n"), 0x5001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(session.SetConfigPath(c.path), 1) << c.path;
        EXPECT_EQ(api.GetErrorCode(), c.code) << c.path;
        const CLibraryState& s = session.State();
        EXPECT_EQ(s.VendorId, before.VendorId);
        EXPECT_EQ(s.SmartEntry, before.SmartEntry);
        EXPECT_EQ(s.SmartVersion, before.SmartVersion);
        EXPECT_EQ(s.ExternalSdkName, before.ExternalSdkName);
        EXPECT_EQ(s.UseExternalSdkName, before.UseExternalSdkName);
        // The path is the one thing a failed load does change: it names the file that was tried,
        // not the last good one.
        EXPECT_EQ(s.ConfigPath, c.path);
    }
}

TEST_F(SessionConfig, EmptyPathMeansTheFileBesideTheHost) {
    Write("config", L"[Authorization]\r\nVendor ID=44;\r\n");
    // Set by hand because this test does not call Start, which would otherwise record the folder.
    session.State().HostFolder = test::WidePath(folder.Path());
    // Leaves a path to an absent file in the state, so the empty path below has to replace it and
    // not merely find it unset.
    ASSERT_EQ(session.SetConfigPath(test::NarrowPath(folder / "absent")), 1);
    EXPECT_EQ(session.SetConfigPath(""), 0);
    EXPECT_EQ(session.State().VendorId, 44);
}

}  // namespace
}  // namespace carvisk
