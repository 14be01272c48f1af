#include "library/transport/normal_reader_io.h"

namespace carvisk {

// An ordinary reader brings the card up by itself; asking for the capacity proves it answers.
void CNormalReaderIo::IdentifyCard(const CardSetting&) { drive_->ReadCapacity(); }

void CNormalReaderIo::WriteSectors(std::uint32_t lba, std::uint32_t count, const void* data) {
    drive_->WriteSectors(lba, count, data);
}

void CNormalReaderIo::ReadSectors(std::uint32_t lba, std::uint32_t count, void* data) {
    drive_->ReadSectors(lba, count, data);
}

void CNormalReaderIo::WriteBlock(std::uint32_t address, const void* block) { drive_->WriteSectors(address, 1, block); }

std::uint32_t CNormalReaderIo::GetCapacity() { return drive_->ReadCapacity(); }

}  // namespace carvisk
