// CSdHostIo for a card in an ordinary USB card reader: sector operations become SCSI READ(10),
// WRITE(10) and READ CAPACITY(10) on the drive's volume; SD-bus-level operations do nothing.
#pragma once

#include "common/usb_drive.h"
#include "library/transport/sd_host_io.h"

namespace carvisk {

class CNormalReaderIo final : public CSdHostIo {
public:
    // `drive` is not owned; its owner keeps it alive longer than this object.
    explicit CNormalReaderIo(CUsbDrive* drive) : drive_(drive) {}
    CUsbDrive* Drive() const { return drive_; }

    void SendCommand(std::uint8_t, std::uint32_t) override {}
    void SendCommandGetResponse(std::uint8_t, std::uint32_t, std::uint32_t, void*) override {}
    void ReadDataBlock(std::uint8_t, std::uint32_t, std::uint32_t, void*) override {}
    void WriteDataBlock(std::uint8_t, std::uint32_t, std::uint32_t, const void*) override {}
    void ReadMultiBlock(std::uint8_t, std::uint32_t, std::uint32_t, void*, bool) override {}
    void WriteMultiBlock(std::uint8_t, std::uint32_t, std::uint32_t, const void*, bool) override {}
    void IdentifyCard(const CardSetting& setting) override;
    void LoginVendorMode(const CardSetting&, std::uint32_t) override {}
    void LoginVendorModeByte(const CardSetting&, std::uint8_t) override {}
    void IdentifyCardGetRegisters(const CardSetting&, void*) override {}
    void GetCardRegisters(void*) override {}
    void WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) override;
    void ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) override;
    void VendorRead(void*, std::uint32_t) override {}
    void VendorWrite(const void* data, std::uint32_t length) override;
    void WriteBlock(std::uint32_t address, const void* block) override;
    void GetControllerType(CardSetting&, std::uint8_t) override {}
    void DownloadFile(const std::wstring&) override {}
    void DownloadResource(const std::wstring&) override {}
    std::uint16_t MeasureCardSystemClock(std::uint8_t, std::uint8_t, std::uint8_t) override { return 0; }
    void ResetDevice() override {}
    std::uint16_t VendorQuery(std::uint32_t, std::uint16_t, bool, bool) override { return 0; }
    std::uint32_t GetCapacity() override;

private:
    CUsbDrive* drive_;
};

}  // namespace carvisk
