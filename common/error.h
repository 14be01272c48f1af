// The error family of every Carvisk deliverable: thrown by value, caught by reference to CError,
// converted into a result only at a boundary (exported function, thread, program entry).
#pragma once

#include <cstdint>
#include <string>

#include "common/error_codes.h"

namespace carvisk {

class CError {
public:
    CError();                                         // code -1, sub-code -1, no message
    explicit CError(std::wstring message);            // code -1, sub-code -1
    CError(std::int32_t code, std::wstring message);  // sub-code 0
    CError(std::int32_t code, std::int32_t subCode);  // empty message
    CError(const CError&) = default;
    CError& operator=(const CError&) = default;
    virtual ~CError();

    // NUL-terminated message owned by the error; never null.
    virtual const wchar_t* MessageText() const;

    // Low 32 bits: code; high 32 bits: sub-code.
    std::uint64_t GetCodes() const;
    std::wstring GetMessageCopy() const { return message_; }
    void Set(std::int32_t code, std::int32_t subCode, std::wstring message);

    std::int32_t Code() const { return code_; }
    std::int32_t SubCode() const { return subCode_; }
    const std::wstring& Message() const { return message_; }
    // True for an error with exactly this code and sub-code 0.
    bool Is(std::int32_t code) const { return code_ == code && subCode_ == 0; }

private:
    std::int32_t code_;
    std::int32_t subCode_;
    std::wstring message_;
};

// A syntax or lookup error of an INI file (codes 0x5000 to 0x5003).
class CIniFileError : public CError {
public:
    CIniFileError(std::int32_t code, std::wstring message, std::wstring fileName);
    const std::wstring& FileName() const { return fileName_; }

private:
    std::wstring fileName_;
};

// A file that could not be opened: 0x4000 "[Error] : Cann't open file, <path>."
class COpenFileError : public CError {
public:
    explicit COpenFileError(std::wstring fileName);
    const std::wstring& FileName() const { return fileName_; }

private:
    std::wstring fileName_;
};

// 0xB000: a buffer shorter than required. `sourceFile` is the narrow source path of the check.
class CBufferSizeError : public CError {
public:
    CBufferSizeError(const char* sourceFile, int line, std::uint32_t requiredSize);
};

// 0xB000: a buffer length that is not a whole number of 512-byte sectors.
class CSectorBufferSizeError : public CError {
public:
    CSectorBufferSizeError(const char* sourceFile, int line, std::uint32_t givenSize);
};

}  // namespace carvisk
