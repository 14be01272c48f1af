/*
 * Wraps one platform file so that callers handle exceptions instead of status codes. Open stores
 * the path that Fail later puts into each message, and the transfer, size and seek calls fail the
 * same way when no file is open. The text calls are built on these: WriteText encodes and hands
 * its bytes to Write, while ReadAllText goes through GetSize, Seek and Read.
 */
#include "common/io_file.h"

#include <limits>
#include <new>
#include <vector>

#include "common/error.h"
#include "common/error_codes.h"

namespace carvisk {
namespace {

constexpr const wchar_t* kWriteError = error_text::kCannotWriteFile;
constexpr const wchar_t* kReadError = error_text::kCannotReadFile;
constexpr const wchar_t* kSizeError = error_text::kCannotGetFileSize;
constexpr const wchar_t* kSeekError = error_text::kCannotSetFilePointer;

// One system transfer moves at most 32 bits' worth of bytes.
constexpr std::size_t kMaxTransfer = std::numeric_limits<std::uint32_t>::max();
// The settings files read as text (config, ui.ini) are a few kilobytes; a file far larger is not one
// of them and is refused before memory is taken for it.
constexpr std::uint64_t kMaxTextBytes = 16u << 20;

}  // namespace

CIoFile::CIoFile(platform::FileService& files, std::wstring path, std::uint32_t access,
                 platform::Disposition disposition, std::uint32_t flags, std::uint32_t share) {
    Open(files, std::move(path), access, disposition, flags, share);
}

CIoFile::~CIoFile() { Close(); }

void CIoFile::Open(platform::FileService& files, std::wstring path, std::uint32_t access,
                   platform::Disposition disposition, std::uint32_t flags, std::uint32_t share) {
    Close();
    // Stored before the attempt, so the path is known even when opening fails; file_ is set only
    // on success.
    path_ = std::move(path);
    std::unique_ptr<platform::File> file;
    if (files.Open(path_, access, disposition, flags, share, file) != platform::Status::Ok || file == nullptr) {
        throw COpenFileError(path_);
    }
    file_ = std::move(file);
}

void CIoFile::Close() { file_.reset(); }

void CIoFile::Fail(const wchar_t* prefix) const { throw CError(prefix + path_ + L"."); }

void CIoFile::Write(const void* buffer, std::size_t n) {
    // The length must be tested before the cast below, which would cut a larger n to its low 32
    // bits and report a partial write as complete.
    if (file_ == nullptr || n > kMaxTransfer) Fail(kWriteError);
    std::uint32_t done = 0;
    const auto length = static_cast<std::uint32_t>(n);
    if (file_->Write(buffer, length, done) != platform::Status::Ok || done != length) Fail(kWriteError);
}

void CIoFile::Read(void* buffer, std::size_t n) {
    if (file_ == nullptr || n > kMaxTransfer) Fail(kReadError);
    std::uint32_t done = 0;
    const auto length = static_cast<std::uint32_t>(n);
    // A short read is not continued: fewer bytes than asked raises an error, and the buffer may
    // already be partly filled.
    if (file_->Read(buffer, length, done) != platform::Status::Ok || done != length) Fail(kReadError);
}

std::uint64_t CIoFile::GetSize() {
    std::uint64_t size = 0;
    if (file_ == nullptr || file_->Size(size) != platform::Status::Ok) Fail(kSizeError);
    return size;
}

void CIoFile::Seek(std::int64_t distance, platform::SeekOrigin origin) {
    if (file_ == nullptr || file_->Seek(distance, origin) != platform::Status::Ok) Fail(kSeekError);
}

void CIoFile::WriteText(const std::wstring& text) {
    // Each unit takes two bytes, so half the transfer limit is the most that fits; testing here
    // avoids building a buffer that Write would refuse.
    if (text.size() > kMaxTransfer / 2) Fail(kWriteError);
    // wchar_t is 32-bit on Linux: write each UTF-16 unit as two little-endian bytes.
    std::vector<unsigned char> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Keeps the low 16 bits, so a character above 0xFFFF must arrive as a surrogate pair. The
        // unit 0x20AC is written as AC 20.
        const auto unit = static_cast<std::uint16_t>(text[i]);
        bytes[2 * i] = static_cast<unsigned char>(unit & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
    }
    Write(bytes.data(), bytes.size());
}

void CIoFile::WriteByteOrderMark() {
    const unsigned char mark[2] = {0xFF, 0xFE};
    Write(mark, sizeof mark);
}

void CIoFile::ReadAllText(std::wstring& out) {
    const std::uint64_t size = GetSize();
    // Two skipped bytes plus at most one more hold no whole unit; this also keeps size - 2 below
    // from wrapping.
    if (size <= 3) {
        out.clear();
        return;
    }
    if (size > kMaxTextBytes) Fail(kReadError);
    // Seven bytes give (7 - 2) / 2 = 2 units, so four bytes are read and the last one is left.
    const std::uint64_t units = (size - 2) / 2;
    Seek(2, platform::SeekOrigin::Begin);
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(units * 2));
    } catch (const std::bad_alloc&) {
        // Running out of memory for the bytes is reported as a read error with the path, like a
        // failed transfer.
        Fail(kReadError);
    }
    Read(bytes.data(), bytes.size());
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<wchar_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    // Assigned last, so a failed read leaves the caller's text as it was.
    out = std::move(text);
}

}  // namespace carvisk
