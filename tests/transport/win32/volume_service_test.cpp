// The Windows volume backend on the failure paths Wine can show.
#include "platform/win32/volume_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/drive_info.h"
#include "common/error.h"
#include "common/usb_drive.h"
#include "native_backend_scope.h"
#include "platform/win32/windows_api.h"

namespace carvisk {
namespace {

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
        EXPECT_EQ(CodeOf([&] { CUsbDrive drive(platform::CurrentBackend().Volumes(), path, false); }), 0x100A);
    }
    CDriveInfo info(absent);
    EXPECT_EQ(CodeOf([&] { info.Refresh(platform::CurrentBackend().Volumes()); }), 0x100A);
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
        EXPECT_EQ(CodeOf([&] { CUsbDrive d(platform::CurrentBackend().Volumes(), path, true); }),
                  error_code::kSystemDriveRefused);
        std::unique_ptr<platform::Volume> volume;
        EXPECT_EQ(Volumes().OpenVolume(path, volume), platform::Status::AccessDenied);
    }
    EXPECT_GE(refused, 1);
}

// Wine opens the system drive's volume but has no SCSI layer under it: the pass-through fails and
// the request says it was not delivered. The handle is opened here because OpenVolume refuses it.
TEST(WindowsVolumes, FailingPassThroughIsNotDelivered) {
    NativeBackend backend;
    for (const platform::DriveEntry& drive : Volumes().ListDrives()) {
        const std::wstring path = Volumes().VolumePath(drive.name);
        HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        std::unique_ptr<platform::Volume> volume = platform::native::AdoptVolumeHandle(h);
        std::uint8_t data[8] = {};
        platform::ScsiRequest request;
        request.cdb[0] = 0x25;  // READ CAPACITY(10): reads nothing from the medium
        request.cdbLength = 10;
        request.direction = platform::ScsiDirection::In;
        request.buffer = data;
        request.transferLength = 8;
        if (volume->SendScsi(request) == platform::Status::Ok) continue;  // a real device answered
        EXPECT_FALSE(request.delivered);
        return;
    }
    GTEST_SKIP() << "no volume opens here, or every one answers";
}

// The process's handle count where the system reports one; else (Wine reports 0) the value of a
// fresh handle, which lands in the lowest free slot and so moves up when handles leak.
std::uintptr_t HandleProbe() {
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count != 0) return count;
    HANDLE probe = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto value = reinterpret_cast<std::uintptr_t>(probe);
    ::CloseHandle(probe);
    return value;
}

TEST(WindowsVolumes, NoHandleLeftBehindAfterManyOpensAndFailures) {
    NativeBackend backend;
    std::vector<std::wstring> names = {AbsentDrive()};
    for (const platform::DriveEntry& drive : Volumes().ListDrives()) names.push_back(drive.name);
    auto exercise = [&] {
        for (const std::wstring& name : names) {
            CodeOf([&] {
                CUsbDrive drive(platform::CurrentBackend().Volumes(), Volumes().VolumePath(name), false);
                std::uint8_t sector[512];
                drive.ReadSectors(0, 1, sector);
            });
            CodeOf([&] { CDriveInfo(name).Refresh(platform::CurrentBackend().Volumes()); });
        }
    };
    exercise();  // state the system opens once per process
    const std::uintptr_t before = HandleProbe();
    for (int i = 0; i < 20; ++i) exercise();
    EXPECT_EQ(HandleProbe(), before);
}

}  // namespace
}  // namespace carvisk
