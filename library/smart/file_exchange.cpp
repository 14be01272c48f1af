#include "library/smart/file_exchange.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/error.h"
#include "common/error_codes.h"
#include "common/io_file.h"
#include "library/transport/mode_guards.h"
#include "library/transport/special_mode2_cmd.h"

namespace carvisk {

namespace {

// Page-aligned memory for unbuffered file I/O, zero-filled, freed on every path.
class PageBuffer {
public:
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

// The detail sectors that follow the answer header inside the read window.
class FileWindow final : public AnswerSource {
public:
    FileWindow(const std::uint8_t* data, std::size_t available) : data_(data), available_(available) {}

    void ReadDetailSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* out, bool) override {
        const std::size_t from = std::size_t{first} * kAnswerSectorSize;
        const std::size_t bytes = std::size_t{count} * kAnswerSectorSize;
        if (from > available_ || bytes > available_ - from) {
            throw CError(error_code::kAnswerPastWindow, error_text::kAnswerPastWindow);
        }
        std::copy(data_ + from, data_ + from + bytes, out);
    }

private:
    const std::uint8_t* data_;
    std::size_t available_;
};

bool UsableSectorSize(std::uint32_t bytes) {
    return bytes >= kAnswerSectorSize && bytes <= 4096 && bytes % kAnswerSectorSize == 0;
}

// The request sector of a kind: the entry key at 256, the window unit at 266, the request code at 268.
void FillRequest(std::uint8_t* sector, const std::string& key, std::uint32_t windowUnit, std::uint8_t kind) {
    std::copy_n(key.data(), std::min<std::size_t>(key.size(), 8), sector + 256);
    WriteBigEndian16(sector + 266, static_cast<std::uint16_t>(windowUnit));
    WriteBigEndian32(sector + 268, kind == 0 ? 0u : 0x100u + kind);
}

// A sector that FillRequest made with this key, and nothing else.
bool IsRequestSector(const std::uint8_t* sector, const std::string& key) {
    for (const std::uint32_t windowUnit : {128u, 1024u}) {
        for (std::uint8_t kind = 0; kind <= 3; ++kind) {
            std::uint8_t request[kAnswerSectorSize] = {};
            FillRequest(request, key, windowUnit, kind);
            if (std::equal(request, request + kAnswerSectorSize, sector)) return true;
        }
    }
    return false;
}

// The size of an exchange file: 4c sectors of a usable sector size.
bool ExchangeFileSize(std::uint64_t bytes) {
    for (const std::uint64_t windowUnit : {128u, 1024u}) {
        for (std::uint64_t sector = kAnswerSectorSize; sector <= 4096; sector += kAnswerSectorSize) {
            if (bytes == 4 * windowUnit * sector) return true;
        }
    }
    return false;
}

// The folder part of a path, with its separator.
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

CError NotOnTheCard() { return CError(error_code::kExchangeFileOffCard, error_text::kExchangeFileOffCard); }

}  // namespace

SmartFileExchange::SmartFileExchange(CSpecialMode2Cmd& command, platform::Backend& backend, std::wstring entryKey,
                                     std::wstring driveName, std::wstring filePath)
    : command_(command),
      backend_(backend),
      entryKey_(std::move(entryKey)),
      driveName_(std::move(driveName)),
      filePath_(std::move(filePath)) {}

void SmartFileExchange::Run(std::uint8_t flags, SmartAnswers& out) {
    platform::VolumeService& volumes = backend_.Volumes();
    // Declared in this order so that any way out relocks the volume first and then leaves the mode.
    SpecialModeGuard mode(command_);
    mode.Enter(3);
    VolumeUnlockGuard unlocked(command_);

    platform::ClusterGeometry geometry;
    if (volumes.GetClusterGeometry(driveName_, geometry) != platform::Status::Ok ||
        !UsableSectorSize(geometry.bytesPerSector)) {
        // A sector size outside what unbuffered I/O can use counts as a failed query.
        throw CError(error_code::kFreeSpace, error_text::kFreeSpace);
    }
    platform::FreeSpace space;
    if (volumes.GetFreeSpace(driveName_, space) != platform::Status::Ok) {
        throw CError(error_code::kFreeSpace, error_text::kFreeSpaceEx);
    }
    answerSeen_ = false;
    const std::uint32_t windowUnit = (space.totalBytes >> 30) > 32 ? 1024u : 128u;
    try {
        Exchange(flags, geometry.bytesPerSector, windowUnit, out);
        unlocked.Relock();
        mode.Leave();
    } catch (const CError&) {
        unlocked.Relock();
        mode.LeaveAfterFailure();
        throw;
    }
}

void SmartFileExchange::Exchange(std::uint8_t flags, std::uint32_t bytesPerSector, std::uint32_t windowUnit,
                                 SmartAnswers& out) {
    CIoFile file;
    CreateExchangeFile(file);
    {
        PageBuffer zeros(std::size_t{4} * windowUnit * bytesPerSector, L"VirtualAlloc failed in CreateFile.");
        file.Write(zeros.Data(), zeros.Size());
        file.Seek(0, platform::SeekOrigin::Begin);
    }
    const std::string key = platform::Utf16ToSystemText(entryKey_);
    for (std::uint8_t kind = 0; kind <= 3; ++kind) {
        if (flags == 0 ? kind != 0 : (kind == 0 || (flags & (1u << (kind - 1))) == 0)) continue;
        {
            // Unbuffered writes must cover whole volume sectors; the request is the first 512 bytes.
            PageBuffer request(bytesPerSector, L"VirtualAlloc failed in ESM2.");
            FillRequest(request.Data(), key, windowUnit, kind);
            file.Write(request.Data(), request.Size());
            file.Seek(0, platform::SeekOrigin::Begin);
        }
        PageBuffer window(std::size_t{2} * windowUnit * bytesPerSector, L"VirtualAlloc failed in ReadFile.");
        file.Read(window.Data(), window.Size());
        file.Seek(0, platform::SeekOrigin::Begin);
        std::size_t found = window.Size();
        bool signatureInWindow = false;
        for (std::size_t p = 0; p + kAnswerSectorSize <= window.Size(); p += kAnswerSectorSize) {
            if (!HasHeaderSignature(window.Data() + p)) continue;
            signatureInWindow = true;
            answerSeen_ = true;
            if (window.Data()[p + header_field::PrepareBusy.offset] == 0) {
                found = p;
                break;
            }
        }
        if (!signatureInWindow) throw CError(error_code::kIncorrectContents, error_text::kIncorrectContents);
        if (found == window.Size()) throw CError(error_text::kHeaderBusy);
        out.header = AcceptAnswerHeader(window.Data() + found, kind, false);
        const std::size_t detailStart = found + kAnswerSectorSize;
        FileWindow detail(window.Data() + detailStart, window.Size() - detailStart);
        if (kind != 0) ReadDetailTable(kind, out.header, detail, out);
    }
}

void SmartFileExchange::CreateExchangeFile(CIoFile& file) {
    platform::FileService& files = backend_.Files();
    // Nothing is made, read or removed before the folder is known to be the card's: a folder bound over
    // the mount point, or one the card left behind, is another file system, whose files are not ours.
    std::uint64_t card = 0;
    if (backend_.Volumes().FileSystemId(driveName_, card) != platform::Status::Ok) throw NotOnTheCard();
    std::uint64_t folder = 0;
    if (files.FileSystemIdOf(FolderOf(filePath_), folder) != platform::Status::Ok || folder != card) {
        throw NotOnTheCard();
    }
    // A file of that name goes only when an interrupted exchange left it; the user's own stays, and the
    // sector exchange reads the card instead.
    if (files.Exists(filePath_)) {
        if (!LeftByAnExchange(card)) {
            throw CError(error_code::kExchangeFileNotOurs, error_text::kExchangeFileNotOurs);
        }
        if (files.Delete(filePath_) != platform::Status::Ok) {
            throw CError(error_code::kDeleteSmartFile, error_text::kDeleteSmartFile);
        }
    }
    // The exclusive create refuses whatever is planted at the name meanwhile (a link above all), so
    // the zeros below can only land in a file this run made.
    file.Open(files, filePath_, platform::kAccessRead | platform::kAccessWrite, platform::Disposition::CreateNew,
              platform::kFlagNoBuffering, platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
    made_ = true;
    // The folder was the card's a moment ago; the file itself must be on it too.
    std::uint64_t fileSystem = 0;
    if (file.FileSystemId(fileSystem) != platform::Status::Ok || fileSystem != card) throw NotOnTheCard();
}

bool SmartFileExchange::LeftByAnExchange(std::uint64_t cardFileSystem) {
    // Opened for writing, so a link at the name is refused, never followed; nothing is written.
    std::unique_ptr<platform::File> file;
    std::uint64_t size = 0, fileSystem = 0;
    if (backend_.Files().Open(filePath_, platform::kAccessRead | platform::kAccessWrite,
                              platform::Disposition::OpenExisting, platform::kFlagsNormal,
                              platform::kShareRead | platform::kShareWrite | platform::kShareDelete,
                              file) != platform::Status::Ok ||
        file->FileSystemId(fileSystem) != platform::Status::Ok || fileSystem != cardFileSystem ||
        file->Size(size) != platform::Status::Ok || !ExchangeFileSize(size)) {
        return false;
    }
    std::uint8_t first[kAnswerSectorSize] = {};
    std::uint32_t done = 0;
    if (file->Read(first, kAnswerSectorSize, done) != platform::Status::Ok || done != kAnswerSectorSize) return false;
    // The card in its special mode may answer in place of the request this run's predecessor wrote.
    return HasHeaderSignature(first) || IsRequestSector(first, platform::Utf16ToSystemText(entryKey_));
}

void SmartFileExchange::DeleteExchangeFile() {
    // Only the file this run made: a file of that name it did not make is not its to remove.
    if (!made_) return;
    platform::FileService& files = backend_.Files();
    VolumeUnlockGuard unlocked(command_);
    if (files.Exists(filePath_) && files.Delete(filePath_) != platform::Status::Ok) {
        throw CError(error_code::kDeleteSmartFile, error_text::kDeleteSmartFile);
    }
    made_ = false;
    unlocked.Relock();
}

}  // namespace carvisk
