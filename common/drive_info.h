// What is known about one drive: volume label, file system, flags, free and total space, and the
// size of the medium as the medium itself reports it (so a card without a file system has a size).
#pragma once

#include <cstdint>
#include <string>

#include "common/reader_type.h"
#include "platform/platform.h"

namespace carvisk {

class CDriveInfo {
public:
    static constexpr const wchar_t* kNoFileSystem = L"No FS";

    CDriveInfo() = default;
    explicit CDriveInfo(std::wstring name) : name_(std::move(name)) {}

    void SetName(const std::wstring& name) { name_ = name; }
    // Fills every other member through `volumes`. Errors of opening the volume (0x100A, 0x100B) and of
    // READ CAPACITY(10) (0x1200) leave it as exceptions.
    void Refresh(platform::VolumeService& volumes);

    const std::wstring& Name() const { return name_; }
    // A vendor reader, named by its device path, is read with this reader type; Ordinary: a drive.
    carvisk::ReaderType ReaderType() const { return readerType_; }
    void SetReaderType(carvisk::ReaderType readerType) { readerType_ = readerType; }
    const std::wstring& VolumeLabel() const { return volumeLabel_; }
    const std::wstring& FileSystemName() const { return fileSystemName_; }
    std::uint32_t SerialNumber() const { return serialNumber_; }
    std::uint32_t MaxComponentLength() const { return maxComponentLength_; }
    std::uint32_t FileSystemFlags() const { return fileSystemFlags_; }
    std::uint64_t FreeBytesToCaller() const { return freeBytesToCaller_; }
    std::uint64_t TotalBytes() const { return totalBytes_; }
    std::uint64_t MediumSize() const { return mediumSize_; }
    std::uint64_t TotalFreeBytes() const { return totalFreeBytes_; }
    bool FreeSpaceValid() const { return freeSpaceValid_; }
    bool VolumeInfoValid() const { return volumeInfoValid_; }
    bool SizeValid() const { return sizeValid_; }
    // The system said no medium is in the drive (an empty reader, a loop device with nothing behind it).
    bool MediumAbsent() const { return mediumAbsent_; }
    bool ReadOnly() const { return readOnly_; }
    // Both the free-space and the volume information queries succeeded.
    bool SpaceAndVolumeInfoValid() const { return freeSpaceValid_ && volumeInfoValid_; }

private:
    std::wstring name_;
    bool mediumAbsent_ = false;
    std::wstring volumeLabel_;
    std::wstring fileSystemName_;
    std::uint32_t serialNumber_ = 0;
    std::uint32_t maxComponentLength_ = 0;
    std::uint32_t fileSystemFlags_ = 0;
    std::uint64_t freeBytesToCaller_ = 0;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t mediumSize_ = 0;
    std::uint64_t totalFreeBytes_ = 0;
    bool freeSpaceValid_ = false;
    bool volumeInfoValid_ = false;
    bool sizeValid_ = false;
    bool readOnly_ = false;
    carvisk::ReaderType readerType_ = carvisk::ReaderType::Ordinary;
};

}  // namespace carvisk
