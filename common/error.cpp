/*
 * Builds the error values: a code, a sub-code and a message, with derived types that compose fixed
 * wording around a path, size or source line. The derived constructors pass through the
 * code-and-message form, which leaves the sub-code 0, so Is() can match them.
 */
#include "common/error.h"

#include <utility>

namespace carvisk {

CError::CError() : code_(-1), subCode_(-1) {}
CError::CError(std::wstring message) : code_(-1), subCode_(-1), message_(std::move(message)) {}
CError::CError(std::int32_t code, std::wstring message) : code_(code), subCode_(0), message_(std::move(message)) {}
CError::CError(std::int32_t code, std::int32_t subCode) : code_(code), subCode_(subCode) {}
CError::~CError() = default;

const wchar_t* CError::MessageText() const { return message_.c_str(); }

std::uint64_t CError::GetCodes() const {
    // Both halves go through uint32 first, or a negative code would sign-extend over the sub-code.
    // Code -1 with sub-code 0 gives 0x00000000FFFFFFFF.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(subCode_)) << 32) |
           static_cast<std::uint32_t>(code_);
}

void CError::Set(std::int32_t code, std::int32_t subCode, std::wstring message) {
    code_ = code;
    subCode_ = subCode;
    message_ = std::move(message);
}

CIniFileError::CIniFileError(std::int32_t code, std::wstring message, std::wstring fileName)
    : CError(code, std::move(message)), fileName_(std::move(fileName)) {}

// The base is initialised before the member, so the message is composed before fileName is moved
// from.
COpenFileError::COpenFileError(std::wstring fileName)
    : CError(error_code::kFile, L"[Error] : Cann't open file, " + fileName + L"."), fileName_(std::move(fileName)) {}

namespace {
// The source path arrives narrow and is widened character by character, as the build recorded it.
std::wstring WidenSourcePath(const char* sourceFile) {
    std::wstring wide;
    for (const char* p = sourceFile; p != nullptr && *p != '\0'; ++p) {
        // The unsigned char cast keeps bytes from 0x80 up from widening to negative values; a null
        // path gives an empty string.
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    }
    return wide;
}
}  // namespace

CBufferSizeError::CBufferSizeError(const char* sourceFile, int line, std::uint32_t requiredSize)
    : CError(error_code::kBufferSize, L"[Error] : Buffer size < " + std::to_wstring(requiredSize) + L" at " +
                                          WidenSourcePath(sourceFile) + L", Line = " + std::to_wstring(line)) {}

// Reports the size that was given, whereas CBufferSizeError reports the size required.
CSectorBufferSizeError::CSectorBufferSizeError(const char* sourceFile, int line, std::uint32_t givenSize)
    : CError(error_code::kBufferSize, L"[Error] : Buffer size( " + std::to_wstring(givenSize) + L" ) != N * 512, at " +
                                          WidenSourcePath(sourceFile) + L", Line = " + std::to_wstring(line)) {}

}  // namespace carvisk
