// CIoFile: the one file wrapper. Owns an open file and the path it was opened with, and turns every
// failed or incomplete operation into a CError naming that path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace carvisk {

class CIoFile {
public:
    CIoFile() = default;
    // Opens at once through `files`; raises COpenFileError when the file cannot be opened.
    CIoFile(platform::FileService& files, std::wstring path, std::uint32_t access, platform::Disposition disposition,
            std::uint32_t flags, std::uint32_t share);
    ~CIoFile();
    CIoFile(const CIoFile&) = delete;
    CIoFile& operator=(const CIoFile&) = delete;

    // access: platform::kAccess*; flags: platform::kFlag*; share: platform::kShare*.
    // A file that is still open is closed first.
    void Open(platform::FileService& files, std::wstring path, std::uint32_t access, platform::Disposition disposition,
              std::uint32_t flags, std::uint32_t share);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    const std::wstring& Path() const { return path_; }

    // Exactly n bytes at the current position, or an error. With kFlagNoBuffering the buffer,
    // length and position must suit the volume's sector size; nothing here re-buffers.
    void Write(const void* buffer, std::size_t n);
    void Read(void* buffer, std::size_t n);
    std::uint64_t GetSize();
    void Seek(std::int64_t distance, platform::SeekOrigin origin);
    // The file system the open file lives on (see platform::File::FileSystemId).
    platform::Status FileSystemId(std::uint64_t& id) const {
        id = 0;
        return file_ ? file_->FileSystemId(id) : platform::Status::InvalidArgument;
    }

    // UTF-16LE code units, no terminator and no byte-order mark.
    void WriteText(const std::wstring& text);
    // The bytes FF FE.
    void WriteByteOrderMark();
    // The whole file as UTF-16LE text after its first two bytes (normally the byte-order mark);
    // files of up to 3 bytes give empty text, an odd last byte is ignored; a file over 16 MiB is a read
    // error.
    void ReadAllText(std::wstring& out);

private:
    [[noreturn]] void Fail(const wchar_t* prefix) const;

    std::unique_ptr<platform::File> file_;
    std::wstring path_;
};

}  // namespace carvisk
