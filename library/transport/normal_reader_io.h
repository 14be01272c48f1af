// CSdHostIo for a card in an ordinary USB card reader: sector operations become SCSI READ(10),
// WRITE(10) and READ CAPACITY(10) on the drive's volume.
#pragma once

#include "common/usb_drive.h"
#include "library/transport/sd_host_io.h"

namespace carvisk {

class CNormalReaderIo final : public CSdHostIo {
public:
    // `drive` is not owned; its owner keeps it alive longer than this object.
    explicit CNormalReaderIo(CUsbDrive* drive) : drive_(drive) {}
    CUsbDrive* Drive() const { return drive_; }

    void IdentifyCard(const CardSetting& setting) override;
    void WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) override;
    void ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) override;
    void WriteBlock(std::uint32_t address, const void* block) override;
    std::uint32_t GetCapacity() override;

private:
    CUsbDrive* drive_;
};

}  // namespace carvisk
