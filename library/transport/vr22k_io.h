// CSdHostIo for a card in the vendor reader, and the SD bus and vendor operations only this reader
// has: each fills one or two vendor commands, sends them through the reader device (always paced)
// and post-processes the answer.
#pragma once

#include <cstdint>
#include <string>

#include "library/transport/sd_host_io.h"
#include "library/transport/vr22k_device.h"
#include "platform/platform.h"

namespace carvisk {

class CVr22kIo final : public CSdHostIo {
public:
    static constexpr std::uint32_t kRegisterCopyBytes = 622;
    static constexpr std::uint32_t kCsdOffset = 20;

    // `device` is not owned and outlives this object. `files` (not owned, may be null) is where
    // DownloadFile reads from.
    explicit CVr22kIo(CVr22kDevice* device, platform::FileService* files = nullptr) : device_(device), files_(files) {}
    CVr22kDevice* Device() const { return device_; }

    void SendCommand(std::uint8_t command, std::uint32_t argument);
    // The response arrives least significant byte first; it is stored most significant first.
    void SendCommandGetResponse(std::uint8_t command, std::uint32_t argument, std::uint32_t responseLength,
                                void* response);
    void ReadDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength, void* data);
    void WriteDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength, const void* data);
    void ReadMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, void* data,
                        bool option);
    void WriteMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, const void* data,
                         bool option);
    void IdentifyCard(const CardSetting& setting) override;
    void LoginVendorMode(const CardSetting& setting, std::uint32_t value);
    void LoginVendorModeByte(const CardSetting& setting, std::uint8_t value);
    void IdentifyCardGetRegisters(const CardSetting& setting, void* registers);
    void GetCardRegisters(void* registers);
    void WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) override;
    void ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) override;
    void VendorRead(void* data, std::uint32_t length);
    void VendorWrite(const void* data, std::uint32_t length);
    void WriteBlock(std::uint32_t address, const void* block) override;
    void GetControllerType(CardSetting& setting, std::uint8_t selector);
    void DownloadFile(const std::wstring& path);
    void DownloadResource(const std::wstring& name);
    // The clock address is addressHigh << 16 | addressMiddle << 8 | addressLow.
    std::uint16_t MeasureCardSystemClock(std::uint8_t addressHigh, std::uint8_t addressMiddle, std::uint8_t addressLow);
    void ResetDevice();
    // The two switches travel in command byte 9 (bit 1 and bit 0).
    std::uint16_t VendorQuery(std::uint32_t address, std::uint16_t value, bool bit1Switch, bool bit0Switch);
    std::uint32_t GetCapacity() override;

    // The capacity in 512-byte sectors of a register block (the CSD at offset 20).
    static std::uint32_t CapacityFromRegisters(const std::uint8_t* registers);

private:
    void Send(CVr22kCbw record, void* data) { device_->Send(record, data, true); }
    void Login(std::uint8_t mode, std::uint8_t value, const CardSetting& setting);

    CVr22kDevice* device_;
    platform::FileService* files_;
};

}  // namespace carvisk
