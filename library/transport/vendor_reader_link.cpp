/*
 * Builds a ready link in one step: the device for the chosen road, a host I/O over it, then card
 * identification. The host I/O works through a plain pointer to the link's device, so a command
 * made by MakeCommand must not be used after the link is gone. Capacity queries do not depend on
 * that hand-over.
 */
#include "library/transport/vendor_reader_link.h"

#include "common/error.h"

namespace carvisk {

// io_ takes its pointer from device_, which works because device_ is declared first and so
// initialised first.
CVendorReaderLink::CVendorReaderLink(std::unique_ptr<CVr22kDevice> device)
    : device_(std::move(device)), io_(std::make_unique<CVr22kIo>(device_.get())) {}

CVendorReaderLink::~CVendorReaderLink() { Close(); }

std::unique_ptr<CVendorReaderLink> CVendorReaderLink::Open(platform::ReaderService& readers, ReaderType readerType,
                                                           const std::wstring& deviceName,
                                                           const PacingFactory& pacing) {
    std::unique_ptr<CReaderPacing> devicePacing = pacing ? pacing() : nullptr;
    std::unique_ptr<CVr22kDevice> device;
    switch (readerType) {
        case ReaderType::VendorDriver:
            device = std::make_unique<CVendorVr22kDevice>(readers, deviceName, std::move(devicePacing));
            break;
        case ReaderType::VendorPassThrough:
            device = std::make_unique<CNativeVr22kDevice>(readers, deviceName, std::move(devicePacing));
            break;
        case ReaderType::Ordinary:
            throw CError(error_code::kNotVendorReader, L"[Error] : Reader type " +
                                                           std::to_wstring(ReaderTypeNumber(readerType)) +
                                                           L" is not a vendor reader.");
    }
    std::unique_ptr<CVendorReaderLink> link(new CVendorReaderLink(std::move(device)));
    const CardSetting setting{0, 2, 0, 512};
    for (int attempt = 1;; ++attempt) {
        try {
            link->io_->IdentifyCard(setting);
            break;
        } catch (const CError&) {
            // Only the second failure leaves; the first goes round again with the same open
            // device.
            if (attempt == kIdentifyAttempts) throw;  // the link closes its device on the way out
        }
    }
    return link;
}

std::unique_ptr<CSpecialMode2Cmd> CVendorReaderLink::MakeCommand(const std::wstring& entryKey) {
    // The first call moves io_ out, so a null io_ means a command was already made.
    if (!io_) throw CError(error_code::kHostIoHandedOver, error_text::kHostIoHandedOver);
    return std::make_unique<CSpecialMode2Cmd>(std::move(io_), entryKey);
}

std::uint32_t CVendorReaderLink::CapacitySectors() {
    // A fresh host I/O, since io_ may already belong to a command.
    CVr22kIo io(device_.get());
    return io.GetCapacity();
}

std::uint64_t CVendorReaderLink::CapacityMiBOrZero() noexcept {
    try {
        // 2048 sectors make one MiB: 4194304 sectors give 2048.
        return CapacitySectors() >> 11;
    } catch (...) {
        return 0;
    }
}

void CVendorReaderLink::Close() {
    if (device_) device_->Close();
}

}  // namespace carvisk
