// An in-process acquisition against a simulated world: a private folder with the library
// configuration, the world installed as the process backend, sessions reading its drives, and the
// drives' command logs, card modes and sector 0 for the checks.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "library/host_api.h"
#include "common/error_codes.h"
#include "library/session.h"
#include "platform/platform.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"
#include "tests/library/support/config_files.h"

namespace carvisk::test {

inline constexpr const wchar_t* kLibraryConfig =
    L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n[Flash Type Name]\r\n"
    L"45 de 94 93 76 51=BiCS3 TLC;\r\n98 de 94 93 76 d0=A19 MLC;\r\n";

// A drive entry of a world: `drive` and `card` are extra JSON members (without braces).
inline std::string DriveJson(const std::string& name, const std::string& drive, const std::string& card) {
    std::string json = R"({"name": ")" + name + "\"";
    if (!drive.empty()) json += ", " + drive;
    return json + R"(, "card": {"capacity": 4194304)" + (card.empty() ? "" : ", " + card) + "}}";
}

inline std::string WorldJson(const std::vector<std::string>& drives) {
    std::string json = R"({"drives": [)";
    for (std::size_t i = 0; i < drives.size(); ++i) {
        if (i != 0) json += ",";
        json += drives[i];
    }
    return json + "]}";
}

// A recognisable sector 0, so that a restore from anything but the saved copy shows.
inline std::array<std::uint8_t, 512> SectorZeroPattern() {
    std::array<std::uint8_t, 512> s{};
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 3);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

class AcquisitionFixture : public ::testing::Test {
protected:
    void SetUp() override { WriteScrambledConfig(folder_ / "config", kLibraryConfig); }
    void TearDown() override { platform::SetBackendForTesting(nullptr); }

    // Installs the world; every drive with a card gets the sector 0 pattern.
    void Install(const std::string& worldJson) {
        world_ = sim::LoadWorldText(worldJson, folder_.Path().string());
        for (const auto& drive : world_->drives) {
            if (drive->Card() != nullptr) drive->Card()->Write(0, 1, SectorZeroPattern().data());
        }
        platform::SetBackendForTesting(platform::MakeSimBackendForWorld(world_));
    }

    // A session over the installed world, seen through the exported functions' view of it.
    struct ApiSession {
        std::unique_ptr<Session> session;
        std::unique_ptr<HostApi> api;
        HostApi* operator->() const { return api.get(); }
        HostApi& operator*() const { return *api; }
        const SmartReading& Reading() const { return session->Reading(); }
    };

    ApiSession NewSession(int smartVersion, int funcSel, const std::string& disk = "E:") {
        ApiSession made;
        made.session = std::make_unique<Session>();
        made.api = std::make_unique<HostApi>(*made.session);
        HostApi* session = made.api.get();
        EXPECT_EQ(session->SetConfigPath(NarrowPath(folder_ / "config")), 0) << session->GetErrorMessage();
        session->SetDiskName(disk);
        session->SetSmartVersion(smartVersion);
        session->SetFuncSel(funcSel);
        return made;
    }

    std::vector<sim::CommandLogEntry> Log(const wchar_t* drive = L"E:") const {
        return world_->FindDrive(drive)->Log().Entries();
    }
    void ClearLog(const wchar_t* drive = L"E:") { world_->FindDrive(drive)->Log().Clear(); }
    int CardMode(const wchar_t* drive = L"E:") const { return world_->FindDrive(drive)->Card()->Mode(); }
    std::array<std::uint8_t, 512> SectorZero(const wchar_t* drive = L"E:") const {
        std::array<std::uint8_t, 512> s{};
        EXPECT_TRUE(world_->FindDrive(drive)->Card()->Read(0, 1, s.data()));
        return s;
    }
    bool ExchangeFileExists(const std::wstring& drive = L"E:") const {
        return platform::CurrentBackend().Files().Exists(drive + L"\\SmartFile4730.txt");
    }
    // Sector 0 as it was and the card in normal mode: nothing of the acquisition is left behind.
    void ExpectCardUntouched(const wchar_t* drive = L"E:") const {
        EXPECT_EQ(CardMode(drive), 0);
        EXPECT_EQ(SectorZero(drive), SectorZeroPattern());
    }

    static std::uint32_t Code(const HostApi& s) { return static_cast<std::uint32_t>(s.GetErrorCode()); }

    TempFolder folder_;
    std::shared_ptr<sim::World> world_;
};

inline bool IsCardCommand(const sim::CommandLogEntry& e) {
    return e.what != "LOCK" && e.what != "UNLOCK" && e.what != "FS READ" && e.what != "FS WRITE";
}

}  // namespace carvisk::test
