// The error codes of the common layer (transports, volumes, files, INI, buffers) and their fixed
// message texts: the one place they are written down. The library's own codes are in
// library/library_errors.h; carvisk.h documents both for hosts.
#pragma once

#include <cstdint>

namespace carvisk {

namespace error_code {
inline constexpr std::int32_t kReaderLost = 0x1001;
inline constexpr std::int32_t kUsbTransaction = 0x1002;
inline constexpr std::int32_t kDriveNotFound = 0x100A;
inline constexpr std::int32_t kSystemDriveRefused = 0x100B;
inline constexpr std::int32_t kCannotReadDiskSize = 0x1200;
inline constexpr std::int32_t kFreeSpace = 0x2002;
inline constexpr std::int32_t kFile = 0x4000;
inline constexpr std::int32_t kIniSyntax = 0x5000;
inline constexpr std::int32_t kIniSectionNotFound = 0x5001;
inline constexpr std::int32_t kIniKeyNotFound = 0x5002;
inline constexpr std::int32_t kIniNotInteger = 0x5003;
inline constexpr std::int32_t kBufferSize = 0xB000;
inline constexpr std::int32_t kAllocation = 0xB001;
inline constexpr std::int32_t kUnknown = 0xFFFE;
}  // namespace error_code

namespace error_text {
inline constexpr const wchar_t* kUsbTransactionRead = L"USB Transaction Error (0)";
inline constexpr const wchar_t* kUsbTransactionWrite = L"USB Transaction Error (1)";
inline constexpr const wchar_t* kDriveNotFound = L"Drive not found, please detect again! ";  // + path
inline constexpr const wchar_t* kDeviceAccessDenied = L"permission denied opening ";         // + path ": " + advice
inline constexpr const wchar_t* kSystemDriveRefused = L"Drive holds the running system, refused! ";  // + path
inline constexpr const wchar_t* kCannotReadDiskSize = L"[Error] : Cannot read USB disk size.";
inline constexpr const wchar_t* kFreeSpace = L"Get Disk Free Space Fail";
inline constexpr const wchar_t* kFreeSpaceEx = L"Get Disk Free Space Ex Fail";
inline constexpr const wchar_t* kUnknown = L"Unknown Error";
}  // namespace error_text

}  // namespace carvisk
