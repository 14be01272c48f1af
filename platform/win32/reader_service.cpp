// The vendor reader on Windows: its own driver's three requests on the reader's device interface, or
// SCSI pass-through on the reader's disk through the system's mass-storage driver.
#include "platform/win32/windows_api.h"
// clang-format off
#include <winioctl.h>
#include <ntddscsi.h>
// clang-format on

#include <cstdint>
#include <cstring>

#include "platform/native_services.h"
#include "platform/scsi_pass_through_area.h"
#include "platform/vendor_driver_request.h"
#include "platform/win32/native_services.h"

namespace carvisk::platform::native {
namespace {

constexpr int kCloseAttempts = 3;
constexpr DWORD kClosePauseMs = 100;

// The open device, closed on destruction. A handle the system will not close now is given up rather
// than kept: the device is done.
class DeviceHandle {
public:
    explicit DeviceHandle(HANDLE handle) : handle_(handle) {}
    DeviceHandle(const DeviceHandle&) = delete;
    DeviceHandle& operator=(const DeviceHandle&) = delete;
    ~DeviceHandle() {
        for (int attempt = 1; attempt <= kCloseAttempts; ++attempt) {
            if (::CloseHandle(handle_)) break;
            ::Sleep(kClosePauseMs);
        }
    }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// The reader's own driver and its three requests on the reader's device interface.
class WindowsDriverRoadDevice final : public DriverRoadDevice {
public:
    explicit WindowsDriverRoadDevice(HANDLE handle) : handle_(handle) {}

    Status SendCommandBlock(const std::uint8_t (&cbw)[31], void* data, std::uint32_t length, bool,
                            CommandBlockResult& result) override {
        result = {};
        DriverRequest request = EncodeDriverRequest(cbw);
        DWORD returned = 0;
        // The data buffer is the output buffer in either direction; the driver reads a data-out
        // phase from it (METHOD_IN_DIRECT), so nothing is copied.
        if (!::DeviceIoControl(handle_.Get(), kDriverSendCommandBlock, request.data(),
                               static_cast<DWORD>(request.size()), length != 0 ? data : nullptr, length, &returned,
                               nullptr)) {
            return LastFailureStatus();
        }
        // The driver completes a request only for a command that passed; what it moved is the count.
        result.status = CommandBlockResult::kPassed;
        result.transferred = returned;
        result.residue = returned < length ? length - returned : 0;
        return Status::Ok;
    }

    Status ResetPipe(int endpoint) override {
        std::uint32_t index = static_cast<std::uint32_t>(endpoint);
        DWORD returned = 0;
        if (!::DeviceIoControl(handle_.Get(), kDriverResetPipe, &index, sizeof index, nullptr, 0, &returned, nullptr)) {
            return LastFailureStatus();
        }
        return Status::Ok;
    }

    Status DriverVersion(std::uint32_t& version) override {
        std::uint8_t answer[2] = {};
        DWORD returned = 0;
        if (::DeviceIoControl(handle_.Get(), kDriverGetVersion, nullptr, 0, answer, sizeof answer, &returned,
                              nullptr) != 1 ||
            returned != sizeof answer) {
            return Status::IoError;
        }
        version = static_cast<std::uint32_t>(answer[0] | answer[1] << 8);  // as the 16-bit value lies in memory
        return Status::Ok;
    }

private:
    DeviceHandle handle_;
};

// SCSI pass-through on the reader's disk through the system's mass-storage driver.
class WindowsPassThroughDevice final : public PassThroughDevice {
public:
    explicit WindowsPassThroughDevice(HANDLE handle) : handle_(handle) {}

    Status SendScsi(ScsiRequest& request) override {
        request.delivered = false;
        alignas(8) ScsiPassThroughArea area =
            EncodeScsiPassThroughDirect(request, reinterpret_cast<std::uintptr_t>(request.buffer), sizeof(void*));
        DWORD returned = 0;
        if (!::DeviceIoControl(handle_.Get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, area.data(), area.size(), area.data(),
                               area.size(), &returned, nullptr)) {
            return LastFailureStatus();
        }
        DecodeScsiPassThroughDirect(area, sizeof(void*), request);
        request.delivered = true;
        return Status::Ok;
    }

private:
    DeviceHandle handle_;
};

// Both roads open the reader's path alike; `Device` is the road's device over the handle.
template <typename Device, typename Road>
Status OpenRoad(const std::wstring& devicePath, std::unique_ptr<Road>& out) {
    // The reader's path is opened in the system's ANSI code page, as the device setup functions of
    // that code page report it.
    const std::string path = Utf16ToSystemText(devicePath);
    if (path.empty() || !IsUsablePath(devicePath)) return Status::InvalidArgument;
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastFailureStatus();
    out = std::make_unique<Device>(handle);
    return Status::Ok;
}

class WindowsReaderService final : public ReaderService {
public:
    Status OpenDriverRoad(const std::wstring& devicePath, std::unique_ptr<DriverRoadDevice>& out) override {
        return OpenRoad<WindowsDriverRoadDevice>(devicePath, out);
    }
    Status OpenPassThrough(const std::wstring& devicePath, std::unique_ptr<PassThroughDevice>& out) override {
        return OpenRoad<WindowsPassThroughDevice>(devicePath, out);
    }
};

}  // namespace

std::unique_ptr<ReaderService> MakeReaderService() { return std::make_unique<WindowsReaderService>(); }

// Windows gives no SD command road to a built-in slot that the seam could use.
std::unique_ptr<SdCardService> MakeSdCardService() { return std::make_unique<NoSdCardService>(); }

}  // namespace carvisk::platform::native
