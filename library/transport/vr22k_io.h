// CSdHostIo for a card in the vendor reader: each operation fills one or two vendor commands, sends
// them through the reader device (always paced) and post-processes the answer.
#pragma once

#include <cstdint>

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

    void SendCommand(std::uint8_t command, std::uint32_t argument) override;
    // The response arrives least significant byte first; it is stored most significant first.
    void SendCommandGetResponse(std::uint8_t command, std::uint32_t argument, std::uint32_t responseLength,
                                void* response) override;
    void ReadDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength, void* data) override;
    void WriteDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength,
                        const void* data) override;
    void ReadMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, void* data,
                        bool option) override;
    void WriteMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount, const void* data,
                         bool option) override;
    void IdentifyCard(const CardSetting& setting) override;
    void LoginVendorMode(const CardSetting& setting, std::uint32_t value) override;
    void LoginVendorModeByte(const CardSetting& setting, std::uint8_t value) override;
    void IdentifyCardGetRegisters(const CardSetting& setting, void* registers) override;
    void GetCardRegisters(void* registers) override;
    void WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) override;
    void ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) override;
    void VendorRead(void* data, std::uint32_t length) override;
    void VendorWrite(const void* data, std::uint32_t length) override;
    void WriteBlock(std::uint32_t address, const void* block) override;
    void GetControllerType(CardSetting& setting, std::uint8_t selector) override;
    void DownloadFile(const std::wstring& path) override;
    void DownloadResource(const std::wstring& name) override;
    // The clock address is a << 16 | b << 8 | c.
    std::uint16_t MeasureCardSystemClock(std::uint8_t a, std::uint8_t b, std::uint8_t c) override;
    void ResetDevice() override;
    std::uint16_t VendorQuery(std::uint32_t address, std::uint16_t value, bool flag1, bool flag2) override;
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
