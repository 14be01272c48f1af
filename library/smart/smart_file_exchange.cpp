// The file exchange: a request sector written into a file on the card's mounted volume, and the
// firmware's answer read back from the same file, both bypassing the system cache.
#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "library/smart/header_fields.h"
#include "library/smart/smart_info_reader.h"
#include "library/transport/special_mode2_cmd.h"
#include "platform/platform.h"

namespace carvisk {

namespace {

// Page-aligned memory for unbuffered file I/O, zero-filled, freed on every path.
class PageBuffer {
public:
    // The object is not yet built when this throws, so the destructor does not run and FreePages
    // is not given the null pointer.
    PageBuffer(std::size_t bytes, const wchar_t* failureMessage) : bytes_(bytes) {
        data_ = static_cast<std::uint8_t*>(platform::AllocatePages(bytes));
        if (data_ == nullptr) throw CError(error_code::kAllocation, failureMessage);
        std::memset(data_, 0, bytes);
    }
    ~PageBuffer() { platform::FreePages(data_, bytes_); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    std::uint8_t* Data() const { return data_; }
    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_); }

private:
    std::uint8_t* data_;
    std::size_t bytes_;
};

void PutBigEndian16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v);
}

void PutBigEndian32(std::uint8_t* at, std::uint32_t v) {
    // The shifts run 24, 16, 8, 0, so 0x102 is stored as 00 00 01 02 whatever the host's byte
    // order.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

// Creates the file, then for each selected kind writes a request over its first sector, reads the
// window from offset 0 and takes the first ready header in it with the detail behind. Once the
// file work has begun, success and CError alike drop the file object, lock the volume and leave
// special mode, in that order.
void CSmartInfoReader::FileExchange(std::uint8_t flags) {
    auto& volumes = platform::CurrentBackend().Volumes();
    cardCommanded_ = true;
    command_->EnterSpecialMode(3);
    command_->SetVolumeLock(false);

    platform::ClusterGeometry geometry;
    // Sizes that pass are multiples of kSectorSize up to 4096, so buffers counted in volume
    // sectors also divide evenly into the kSectorSize steps of the header scan.
    if (volumes.GetClusterGeometry(driveName_, geometry) != platform::Status::Ok ||
        geometry.bytesPerSector < smart::kSectorSize || geometry.bytesPerSector > 4096 ||
        geometry.bytesPerSector % smart::kSectorSize != 0) {
        // A sector size outside what unbuffered I/O can use counts as a failed query.
        throw CError(error_code::kFreeSpace, L"Get Disk Free Space Fail");
    }
    bytesPerSector_ = geometry.bytesPerSector;
    platform::FreeSpace space;
    if (volumes.GetFreeSpace(driveName_, space) != platform::Status::Ok) {
        throw CError(error_code::kFreeSpace, L"Get Disk Free Space Ex Fail");
    }
    answerSeen_ = false;
    firstSectorWait_ = true;
    // Whole GiB are compared, so a volume must reach 33 GiB to get the large unit. With 512-byte
    // sectors the read window is then 2 * 1024 * 512 bytes, 1 MiB, instead of 128 KiB.
    windowUnit_ = (space.totalBytes >> 30) > 32 ? 1024u : 128u;

    try {
        // Without buffering, addresses, lengths and file offsets must fit the volume's sectors;
        // page-aligned buffers, sector-multiple sizes and seeks to 0 keep to that.
        exchangeFile_ = std::make_unique<CIoFile>(
            filePath_, platform::kAccessRead | platform::kAccessWrite, platform::Disposition::CreateAlways,
            platform::kFlagNoBuffering, platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
        {
            // The fill is twice the read window, so each later read finds its full length in the
            // file.
            PageBuffer zeros(static_cast<std::size_t>(4) * windowUnit_ * bytesPerSector_,
                             L"VirtualAlloc failed in CreateFile.");
            exchangeFile_->Write(zeros.Data(), zeros.Size());
            exchangeFile_->Seek(0, platform::SeekOrigin::Begin);
        }
        const std::string key = platform::Utf16ToNarrow(entryKey_);
        for (std::uint8_t kind = 0; kind <= 3; ++kind) {
            // With flags 0 only kind 0 runs; otherwise kind k needs bit k - 1, so flags 5 runs
            // kinds 1 and 3 and skips 0.
            if (flags == 0 ? kind != 0 : (kind == 0 || (flags & (1u << (kind - 1))) == 0)) continue;
            {
                // Unbuffered writes must cover whole volume sectors; the request is the first 512 bytes.
                PageBuffer request(bytesPerSector_, L"VirtualAlloc failed in ESM2.");
                std::memcpy(request.Data() + 256, key.data(), std::min<std::size_t>(key.size(), 8));
                PutBigEndian16(request.Data() + 266, static_cast<std::uint16_t>(windowUnit_));
                PutBigEndian32(request.Data() + 268, kind == 0 ? 0u : 0x100u + kind);
                exchangeFile_->Write(request.Data(), request.Size());
                // The write moved the file position; without this seek the read would start behind
                // the request sector.
                exchangeFile_->Seek(0, platform::SeekOrigin::Begin);
            }
            PageBuffer window(static_cast<std::size_t>(2) * windowUnit_ * bytesPerSector_,
                              L"VirtualAlloc failed in ReadFile.");
            exchangeFile_->Read(window.Data(), window.Size());
            exchangeFile_->Seek(0, platform::SeekOrigin::Begin);
            // The window size stands for "not found", since a header offset is always smaller.
            std::size_t found = window.Size();
            bool signatureInWindow = false;
            for (std::size_t p = 0; p + smart::kSectorSize <= window.Size(); p += smart::kSectorSize) {
                if (!smart::HasHeaderSignature(window.Data() + p)) continue;
                signatureInWindow = true;
                // Set for a busy header too and not cleared between kinds, so it tells whether
                // this call has seen a header at all.
                answerSeen_ = true;
                // A busy header does not end the scan; a ready one may follow in a later sector.
                if (window.Data()[p + smart::offset::kPrepareBusy] == 0) {
                    found = p;
                    break;
                }
            }
            if (!signatureInWindow) throw CError(error_code::kIncorrectContents, L"Incorrect S.M.A.R.T contents.");
            if (found == window.Size()) throw CError(L"Header is busy.");
            AcceptHeader(window.Data() + found, kind, false);
            const std::size_t detailStart = found + smart::kSectorSize;
            DecodeDetail(kind, Source::File, window.Data() + detailStart, window.Size() - detailStart);
        }
        exchangeFile_.reset();
        command_->SetVolumeLock(true);
        command_->LeaveSpecialMode();
    } catch (const CError&) {
        exchangeFile_.reset();
        command_->SetVolumeLock(true);
        command_->LeaveSpecialMode();
        throw;
    }
}

void CSmartInfoReader::DeleteExchangeFile() {
    auto& files = platform::CurrentBackend().Files();
    command_->SetVolumeLock(false);
    // An absent file counts as deleted, so the call also works when the file was never created.
    if (files.Exists(filePath_) && files.Delete(filePath_) != platform::Status::Ok) {
        throw CError(error_code::kDeleteSmartFile, L"Delete Smart File Fail.");
    }
    command_->SetVolumeLock(true);
}

}  // namespace carvisk
