// The Windows volume backend on the failure paths Wine can show.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "common/drive_info.h"
#include "common/error.h"
#include "common/usb_drive.h"

namespace carvisk {
namespace {

class NativeBackend {
public:
    NativeBackend() { platform::SetBackendForTesting(platform::MakeNativeBackend()); }
    ~NativeBackend() { platform::SetBackendForTesting(nullptr); }
};

std::int32_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CError& e) {
        return e.Code();
    }
    return 0;
}

platform::VolumeService& Volumes() { return platform::CurrentBackend().Volumes(); }

std::wstring AbsentDrive() {
    std::wstring absent;
    for (wchar_t letter = L'Q'; letter <= L'Y' && absent.empty(); ++letter) {
        absent = std::wstring(1, letter) + L":";
        for (const platform::DriveEntry& drive : Volumes().ListDrives()) {
            if (drive.name == absent) absent.clear();
        }
    }
    return absent;
}

TEST(WindowsVolumes, MissingVolumeAndNonVolumePathsGiveTheOpenError) {
    NativeBackend backend;
    const std::wstring absent = AbsentDrive();
    ASSERT_FALSE(absent.empty());
    EXPECT_EQ(Volumes().VolumePath(absent), L"\\\\.\\" + absent);
    for (const std::wstring& path : {Volumes().VolumePath(absent), std::wstring(L"C:\\windows\\win.ini"),
                                     std::wstring(L"\\\\.\\PhysicalDrive0")}) {
        EXPECT_EQ(CodeOf([&] { CUsbDrive drive(path, false); }), 0x100A);
    }
    CDriveInfo info(absent);
    EXPECT_EQ(CodeOf([&] { info.Refresh(); }), 0x100A);
    EXPECT_FALSE(info.SizeValid());
    EXPECT_FALSE(info.VolumeInfoValid());
}

TEST(WindowsVolumes, TheSystemFolderDriveIsRefused) {
    NativeBackend backend;
    int refused = 0;
    for (const platform::DriveEntry& drive : Volumes().ListDrives()) {
        const std::wstring path = Volumes().VolumePath(drive.name);
        if (!Volumes().HoldsRunningSystem(path)) continue;
        ++refused;
        EXPECT_EQ(CodeOf([&] { CUsbDrive d(path, true); }), kSystemDriveRefused);
        std::unique_ptr<platform::Volume> volume;
        EXPECT_EQ(Volumes().OpenVolume(path, volume), platform::Status::AccessDenied);
    }
    EXPECT_GE(refused, 1);
}

// A volume that opens but has no SCSI layer under it: every pass-through fails and says so.
TEST(WindowsVolumes, FailingPassThroughRaisesTransferErrors) {
    NativeBackend backend;
    for (const platform::DriveEntry& drive : Volumes().ListDrives()) {
        const std::wstring path = Volumes().VolumePath(drive.name);
        if (Volumes().HoldsRunningSystem(path)) continue;
        std::unique_ptr<platform::Volume> volume;
        if (Volumes().OpenVolume(path, volume) != platform::Status::Ok) continue;
        std::uint8_t data[8] = {};
        platform::ScsiRequest request;
        request.cdb[0] = 0x25;
        request.cdbLength = 10;
        request.direction = platform::ScsiDirection::In;
        request.buffer = data;
        request.transferLength = 8;
        if (volume->SendScsi(request) == platform::Status::Ok) continue;  // a real device answered
        EXPECT_FALSE(request.delivered);
        volume.reset();
        CUsbDrive usb(path, true);
        std::uint8_t sector[512];
        EXPECT_EQ(CodeOf([&] { usb.ReadCapacity(); }), 0x1200);
        EXPECT_EQ(CodeOf([&] { usb.ReadSectors(0, 1, sector); }), 0x1002);
        EXPECT_EQ(CodeOf([&] { usb.WriteSectors(0, 1, sector); }), 0x1002);
        EXPECT_TRUE(usb.IsOpen());
        return;
    }
    GTEST_SKIP() << "no volume opens here";
}

TEST(WindowsVolumes, NoHandleLeftBehindAfterManyOpensAndFailures) {
    NativeBackend backend;
    std::vector<std::wstring> names = {AbsentDrive()};
    for (const platform::DriveEntry& drive : Volumes().ListDrives()) names.push_back(drive.name);
    auto exercise = [&] {
        for (const std::wstring& name : names) {
            CodeOf([&] {
                CUsbDrive drive(Volumes().VolumePath(name), false);
                std::uint8_t sector[512];
                drive.ReadSectors(0, 1, sector);
            });
            CodeOf([&] { CDriveInfo(name).Refresh(); });
        }
    };
    exercise();  // state the system opens once per process
    DWORD before = 0, after = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &before));
    for (int i = 0; i < 20; ++i) exercise();
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &after));
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace carvisk
