// The error codes of the library's own layer (SMART content, card state, acquisition) and their fixed
// message texts: the one place they are written down. Codes of the layers below are in
// common/error_codes.h; carvisk.h documents both for hosts.
#pragma once

#include <cstdint>

#include "common/error_codes.h"

namespace carvisk {

namespace error_code {
inline constexpr std::int32_t kVolumeInUse = 0x2003;
inline constexpr std::int32_t kIncorrectContents = 0x3000;
inline constexpr std::int32_t kTypeMismatch = 0x3001;
inline constexpr std::int32_t kUnsupportedVersion = 0x3002;
inline constexpr std::int32_t kUnsupportedReaderType = 0x3003;
inline constexpr std::int32_t kDeleteSmartFile = 0x3004;
inline constexpr std::int32_t kCardStaysBusy = 0x3005;
inline constexpr std::int32_t kDetailDoesNotFit = 0x3006;
inline constexpr std::int32_t kAnswerPastWindow = 0x3007;
// The vendor reader's card operations: detail errors 0x6xxx, card states 0x7xxx, reader 0x8xxx.
inline constexpr std::int32_t kNoResponse = 0x6000;
inline constexpr std::int32_t kDataBusy = 0x6001;
inline constexpr std::int32_t kDataCrcStatus = 0x6002;
inline constexpr std::int32_t kDataCrc16 = 0x6003;
inline constexpr std::int32_t kProgramTimeout = 0x6004;
inline constexpr std::int32_t kReceiveDataTimeout = 0x6005;
inline constexpr std::int32_t kCardEcc = 0x6006;
inline constexpr std::int32_t kCcError = 0x6007;
inline constexpr std::int32_t kResponseCrc7 = 0x6008;
inline constexpr std::int32_t kCardInitTimeout = 0x7000;
inline constexpr std::int32_t kIdentifyCard = 0x7001;
inline constexpr std::int32_t kWriteSector = 0x7002;
inline constexpr std::int32_t kReadSector = 0x7003;
inline constexpr std::int32_t kGetCardRegisters = 0x7006;
inline constexpr std::int32_t kShortCircuit = 0x8000;
inline constexpr std::int32_t kLoginVendorMode = 0x8003;
inline constexpr std::int32_t kMeasureClock = 0x8004;
inline constexpr std::int32_t kOverCurrent = 0x8005;
inline constexpr std::int32_t kUserTerminated = 0x9000;
inline constexpr std::int32_t kWriteProtected = 0xA000;
}  // namespace error_code

namespace error_text {
inline constexpr const wchar_t* kVolumeInUse =
    L"The card's volume is in use and cannot be locked; close what uses it and try again.";
inline constexpr const wchar_t* kIncorrectContents = L"Incorrect S.M.A.R.T contents.";
// The two exchanges word the mismatch differently; hosts may compare the texts.
inline constexpr const wchar_t* kTypeMismatchSectors = L"Type to indicated detail data is mismatched.";
inline constexpr const wchar_t* kTypeMismatchFile = L"Type to indicated detail data is mismatched";
inline constexpr const wchar_t* kUnsupportedVersion = L"Unsupported SMART Version";
inline constexpr const wchar_t* kUnsupportedReaderType = L"Unsupported Reader Type";
inline constexpr const wchar_t* kDeleteSmartFile = L"Delete Smart File Fail.";
inline constexpr const wchar_t* kAnswerPastWindow = L"[Error] : S.M.A.R.T answer runs past the exchange window.";
inline constexpr const wchar_t* kHeaderBusy = L"Header is busy.";
inline constexpr const wchar_t* kUserTerminated = L"User terminated";
inline constexpr const wchar_t* kWriteProtected = L"Card Write Protected";
inline constexpr const wchar_t* kConfigMissing = L"config file not exist.";
inline constexpr const wchar_t* kConfigNotFound = L"Can't find config file";
}  // namespace error_text

}  // namespace carvisk
