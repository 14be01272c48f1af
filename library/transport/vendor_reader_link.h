// What an acquisition needs of the vendor reader (either road): the device opened on the road the
// reader type names, the card identified, the host I/O for the special mode command, and the
// card's capacity. The link owns the device and closes it before it is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/reader_type.h"
#include "library/transport/special_mode2_cmd.h"
#include "library/transport/vr22k_device.h"
#include "library/transport/vr22k_io.h"
#include "platform/platform.h"

namespace carvisk {

class CVendorReaderLink {
public:
    static constexpr int kIdentifyAttempts = 2;

    // Makes the pacing of each device; empty: the system's processor load and Sleep.
    using PacingFactory = std::function<std::unique_ptr<CReaderPacing>()>;

    // Opens the reader at `deviceName` through its driver (VendorDriver) or the native pass-through
    // (VendorPassThrough), then identifies the card with the setting 0, 2, 0, 512, trying twice; the second
    // attempt's error leaves. The device is closed again when identification fails.
    static std::unique_ptr<CVendorReaderLink> Open(platform::ReaderService& readers, ReaderType readerType,
                                                   const std::wstring& deviceName, const PacingFactory& pacing = {});

    CVendorReaderLink(const CVendorReaderLink&) = delete;
    CVendorReaderLink& operator=(const CVendorReaderLink&) = delete;
    ~CVendorReaderLink();

    CVr22kDevice& Device() { return *device_; }
    // The special mode command over this link's host I/O, which it takes over; once per link.
    std::unique_ptr<CSpecialMode2Cmd> MakeCommand(const std::wstring& entryKey);
    // The card's size in 512-byte sectors, asked through a host I/O of its own.
    std::uint32_t CapacitySectors();
    // The same in MiB for the MP version text, which raises nothing: 0 when the card cannot tell.
    std::uint64_t CapacityMiBOrZero() noexcept;
    // Closes the device (CloseDeviceHandle); the link stays and can be dropped later.
    void Close();

private:
    explicit CVendorReaderLink(std::unique_ptr<CVr22kDevice> device);

    std::unique_ptr<CVr22kDevice> device_;
    std::unique_ptr<CVr22kIo> io_;
};

}  // namespace carvisk
