// The Windows reader roads on the failure paths Wine can show: no such device, and a handle that is
// not a reader (a plain file), whose driver requests and pass-through calls all fail.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "library/transport/vr22k_commands.h"
#include "library/transport/vr22k_device.h"
#include "platform/platform.h"
#include "platform/win32/windows_api.h"

namespace carvisk {
namespace {

// The load is fixed at 0, so pacing itself adds no pause and each recorded sleep is a wait the
// device asked for. The callback points into this object, which must therefore outlive the device.
struct Recorded {
    std::vector<std::uint32_t> sleeps;
    std::unique_ptr<CReaderPacing> Pacing() {
        return std::make_unique<CReaderPacing>([] { return 0u; }, [this](std::uint32_t ms) { sleeps.push_back(ms); });
    }
};

// A plain file stands in for a device that CreateFileA opens but that is no reader.
std::wstring NotAReader() {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"carvisk_not_a_reader.bin";
    // CREATE_ALWAYS also accepts a file left by an earlier run. The handle is closed at once
    // because it was opened without sharing and would keep the device from opening the same path.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    return path;
}

TEST(WindowsReaders, MissingDeviceIsReaderLost) {
    auto backend = platform::MakeNativeBackend();
    // Both roads have to report a failed open with the same code and text, so callers need not
    // know which one was used. The error is thrown by the constructor.
    for (bool native : {false, true}) {
        Recorded r;
        try {
            if (native) {
                CNativeVr22kDevice device(backend->Readers(), L"\\\\?\\usb#vid_1e3d&pid_2022#absent#{x}", r.Pacing());
            } else {
                CVendorVr22kDevice device(backend->Readers(), L"\\\\?\\usb#vid_1e3d&pid_2022#absent#{x}", r.Pacing());
            }
            ADD_FAILURE() << "opened";
        } catch (const CError& error) {
            EXPECT_EQ(error.GetCodes(), 0x1001u);
            EXPECT_EQ(error.Message(), L"[Reader Lost]: Cannot open USB device.");
        }
    }
}

TEST(WindowsReaders, DriverRequestsOnSomethingElseFail) {
    auto backend = platform::MakeNativeBackend();
    Recorded r;
    // Opening succeeds, since any file can be opened by its path; it is the requests on the handle
    // that fail.
    CVendorVr22kDevice device(backend->Readers(), NotAReader(), r.Pacing());
    CVr22kCbw read = vr22k::Sectors(true, 0, 1);
    std::uint8_t sector[512];
    try {
        device.Send(read, sector, true);
        ADD_FAILURE() << "sent";
    } catch (const CError& error) {
        // The read fails and so does the fetch of its detail record, hence the message about the
        // detail and not about the read.
        EXPECT_EQ(error.GetCodes(), 0x1002u);
        EXPECT_EQ(error.Message(), L" Fail to get detail error.");
    }
    try {
        device.ResetDevice();
        ADD_FAILURE() << "reset";
    } catch (const CError& error) {
        EXPECT_EQ(error.Message(), L"[Reader Lost] : Reset USB EP 1 pipe.");
    }
    try {
        device.GetDriverVersion();
        ADD_FAILURE() << "version";
    } catch (const CError& error) {
        EXPECT_EQ(error.Message(), L"[Reader Lost] : Fail to get driver version.");
    }
    // Three failed requests in a row leave the handle open: a failure does not close the device.
    EXPECT_TRUE(device.IsOpen());
}

TEST(WindowsReaders, PassThroughOnSomethingElseFailsAfterTenCalls) {
    auto backend = platform::MakeNativeBackend();
    Recorded r;
    CNativeVr22kDevice device(backend->Readers(), NotAReader(), r.Pacing());
    CVr22kCbw identify = vr22k::Login(vr22k::LoginMode::Identify, 0, CardSetting{0, 2, 0, 512});
    try {
        device.Send(identify, nullptr, true);
        ADD_FAILURE() << "sent";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCodes(), ~std::uint64_t{0});
        EXPECT_EQ(error.Message(), L"[Error] : Native SCSI command.");
    }
    // Ten calls have nine gaps, and no wait follows the last failure. The sleeps are only
    // recorded, so the test does not spend the 900 ms.
    EXPECT_EQ(r.sleeps, std::vector<std::uint32_t>(9, 100));
}

}  // namespace
}  // namespace carvisk
