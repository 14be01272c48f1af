// The SD host interface between the SMART logic and a card reader: from single SD bus commands to
// whole-sector reads and writes. The slot order of the operations is part of the interface.
#pragma once

#include <cstdint>
#include <string>

namespace carvisk {

// The four-word card setting passed to identification, login and controller type queries.
struct CardSetting {
    std::int32_t word0 = 0;
    std::int32_t word1 = 0;
    std::int32_t word2 = 0;
    std::int32_t word3 = 0;
};

// `command` is an SD command index: the command number in bits 0..5, bit 6 set for an
// application-specific command. Sectors and blocks are 512 bytes.
class CSdHostIo {
public:
    virtual ~CSdHostIo() = default;
    /* 1 */ virtual void SendCommand(std::uint8_t command, std::uint32_t argument) = 0;
    /* 2 */ virtual void SendCommandGetResponse(std::uint8_t command, std::uint32_t argument,
                                                std::uint32_t responseLength, void* response) = 0;
    /* 3 */ virtual void ReadDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength,
                                       void* data) = 0;
    /* 4 */ virtual void WriteDataBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockLength,
                                        const void* data) = 0;
    /* 5 */ virtual void ReadMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount,
                                        void* data, bool option) = 0;
    /* 6 */ virtual void WriteMultiBlock(std::uint8_t command, std::uint32_t argument, std::uint32_t blockCount,
                                         const void* data, bool option) = 0;
    /* 7 */ virtual void IdentifyCard(const CardSetting& setting) = 0;
    /* 8 */ virtual void LoginVendorMode(const CardSetting& setting, std::uint32_t value) = 0;
    /* 9 */ virtual void LoginVendorModeByte(const CardSetting& setting, std::uint8_t value) = 0;
    /* 10 */ virtual void IdentifyCardGetRegisters(const CardSetting& setting, void* registers) = 0;
    // `registers` holds at least 622 bytes.
    /* 11 */ virtual void GetCardRegisters(void* registers) = 0;
    /* 12 */ virtual void WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) = 0;
    /* 13 */ virtual void ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) = 0;
    /* 14 */ virtual void VendorRead(void* data, std::uint32_t length) = 0;
    /* 15 */ virtual void VendorWrite(const void* data, std::uint32_t length) = 0;
    /* 16 */ virtual void WriteBlock(std::uint32_t address, const void* block) = 0;
    /* 17 */ virtual void GetControllerType(CardSetting& setting, std::uint8_t selector) = 0;
    /* 18 */ virtual void DownloadFile(const std::wstring& path) = 0;
    /* 19 */ virtual void DownloadResource(const std::wstring& name) = 0;
    /* 20 */ virtual std::uint16_t MeasureCardSystemClock(std::uint8_t a, std::uint8_t b, std::uint8_t c) = 0;
    /* 21 */ virtual void ResetDevice() = 0;
    /* 22 */ virtual std::uint16_t VendorQuery(std::uint32_t address, std::uint16_t value, bool flag1,
                                               bool flag2) = 0;
    /* 23 */ virtual std::uint32_t GetCapacity() = 0;
};

}  // namespace carvisk
