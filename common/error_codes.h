// Every error code of every Carvisk deliverable, its fixed message text, its name and its kind: the
// one registry. The library reports all codes but the CLI's journal codes and the desktop tool's own;
// carvisk.h documents those for hosts (a test holds the two together), and a code is never used twice
// (checked when this header compiles).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace carvisk {

namespace error_code {
// Transports and drives.
inline constexpr std::int32_t kReaderLost = 0x1001;
inline constexpr std::int32_t kUsbTransaction = 0x1002;
inline constexpr std::int32_t kDriveNotFound = 0x100A;
inline constexpr std::int32_t kSystemDriveRefused = 0x100B;
inline constexpr std::int32_t kDiskInUse = 0x100C;
inline constexpr std::int32_t kNoMedium = 0x100D;
inline constexpr std::int32_t kCannotReadDiskSize = 0x1200;
// Volumes.
inline constexpr std::int32_t kNoDriveSelected = 0x2001;  // the desktop tool's, never the library's
inline constexpr std::int32_t kFreeSpace = 0x2002;
inline constexpr std::int32_t kVolumeInUse = 0x2003;
inline constexpr std::int32_t kExchangeFileOffCard = 0x2004;
inline constexpr std::int32_t kExchangeFileNotOurs = 0x2005;
// SMART content.
inline constexpr std::int32_t kIncorrectContents = 0x3000;
inline constexpr std::int32_t kTypeMismatch = 0x3001;
inline constexpr std::int32_t kUnsupportedVersion = 0x3002;
inline constexpr std::int32_t kUnsupportedReaderType = 0x3003;
inline constexpr std::int32_t kDeleteSmartFile = 0x3004;
inline constexpr std::int32_t kCardStaysBusy = 0x3005;
inline constexpr std::int32_t kDetailDoesNotFit = 0x3006;
inline constexpr std::int32_t kAnswerPastWindow = 0x3007;
// Files and INI files.
inline constexpr std::int32_t kFile = 0x4000;
inline constexpr std::int32_t kDownloadTooLarge = 0x4001;
inline constexpr std::int32_t kNoResource = 0x4002;
inline constexpr std::int32_t kIniSyntax = 0x5000;
inline constexpr std::int32_t kIniSectionNotFound = 0x5001;
inline constexpr std::int32_t kIniKeyNotFound = 0x5002;
inline constexpr std::int32_t kIniNotInteger = 0x5003;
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
// Stop and card state.
inline constexpr std::int32_t kUserTerminated = 0x9000;
inline constexpr std::int32_t kWriteProtected = 0xA000;
inline constexpr std::int32_t kCardChanged = 0xA001;
// Buffers, and requests the library's own code must never make.
inline constexpr std::int32_t kBufferSize = 0xB000;
inline constexpr std::int32_t kAllocation = 0xB001;
inline constexpr std::int32_t kCommandTooLarge = 0xB002;
inline constexpr std::int32_t kNotVendorReader = 0xB003;
inline constexpr std::int32_t kHostIoHandedOver = 0xB004;
inline constexpr std::int32_t kNoSectorZeroCopy = 0xB005;
inline constexpr std::int32_t kNoFileService = 0xB006;
// The CLI's sector 0 journal, never the library's: a read stops because an interrupted read's
// journal is pending, or the journal cannot be written or read.
inline constexpr std::int32_t kJournalPending = 0xC001;
inline constexpr std::int32_t kJournalFile = 0xC002;
// The CLI's configuration commands (config encode/decode), never the library's.
inline constexpr std::int32_t kConfigTooLarge = 0xC003;
inline constexpr std::int32_t kOverwriteInput = 0xC004;
inline constexpr std::int32_t kConfigNotText = 0xC005;
inline constexpr std::int32_t kNotScrambledConfig = 0xC006;
inline constexpr std::int32_t kUnknown = 0xFFFE;
}  // namespace error_code

namespace error_text {
inline constexpr const wchar_t* kUsbTransactionRead = L"USB Transaction Error (0)";
inline constexpr const wchar_t* kUsbTransactionWrite = L"USB Transaction Error (1)";
inline constexpr const wchar_t* kDriveNotFound = L"Drive not found, please detect again! ";  // + path
inline constexpr const wchar_t* kDeviceAccessDenied = L"permission denied opening ";         // + path ": " + advice
inline constexpr const wchar_t* kSystemDriveRefused = L"Drive holds the running system, refused! ";  // + path
inline constexpr const wchar_t* kDiskInUse = L"The card's disk is in use, refused! ";  // + path " (" what uses it ")"
inline constexpr const wchar_t* kNoMedium = L"No medium in the drive, insert a card and try again! ";  // + path
inline constexpr const wchar_t* kCannotReadDiskSize = L"[Error] : Cannot read USB disk size.";
inline constexpr const wchar_t* kFreeSpace = L"Get Disk Free Space Fail";
inline constexpr const wchar_t* kFreeSpaceEx = L"Get Disk Free Space Ex Fail";
inline constexpr const wchar_t* kUnknown = L"Unknown Error";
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
inline constexpr const wchar_t* kCardChanged =
    L"The card changed during the reading: its sector 0 was not written back, the sector 0 journal is kept.";
inline constexpr const wchar_t* kConfigMissing = L"config file not exist.";
inline constexpr const wchar_t* kConfigNotFound = L"Can't find config file";
inline constexpr const wchar_t* kNoDriveSelected = L"No drive selected. Choose a drive in the drive list.";
inline constexpr const wchar_t* kExchangeFileOffCard = L"[Error] : The exchange file is not on the card's file system.";
inline constexpr const wchar_t* kExchangeFileNotOurs =
    L"[Error] : A file named SmartFile4730.txt that no exchange left is on the card; it is kept.";
inline constexpr const wchar_t* kHostIoHandedOver = L"[Error] : The reader's host I/O was already handed over.";
inline constexpr const wchar_t* kNoSectorZeroCopy = L"[Error] : No whole copy of sector 0 to write back.";
// The texts of the errors that carry only a message (see kMessageOnlyRegistry).
inline constexpr const wchar_t* kSmartVersionNotCorrect = L"Smart Version ";  // + N + kSmartVersionNotCorrectEnd
inline constexpr const wchar_t* kSmartVersionNotCorrectEnd = L" is not correct";
inline constexpr const wchar_t* kNativeScsiCommand = L"[Error] : Native SCSI command.";
inline constexpr const wchar_t* kCannotWriteFile = L"[Error] : Cannot write file, ";             // + path "."
inline constexpr const wchar_t* kCannotReadFile = L"[Error] : Cannot read file, ";               // + path "."
inline constexpr const wchar_t* kCannotGetFileSize = L"[Error] : Cannot get file size, ";        // + path "."
inline constexpr const wchar_t* kCannotSetFilePointer = L"[Error] : Cannot set file pointer, ";  // + path "."
inline constexpr const wchar_t* kEmptyInteger = L"[ Error] : Cann't convert empty string to integer.";
inline constexpr const wchar_t* kNotInteger = L"[Error] : Cann't convert \"";  // + text + kNotIntegerEnd
inline constexpr const wchar_t* kNotIntegerEnd = L"\" to integer.";
// The desktop tool's own.
inline constexpr const wchar_t* kLibraryLoadFailed = L"Load ";  // + file + kLibraryLoadFailedEnd
inline constexpr const wchar_t* kLibraryLoadFailedEnd = L" have failed \n";
inline constexpr const wchar_t* kExportMissing = L"Export ";  // + name + kExportMissingEnd, after the load text
inline constexpr const wchar_t* kExportMissingEnd = L" is missing.";
inline constexpr const wchar_t* kUnknownReadingError = L"Unknown error during the S.M.A.R.T. reading.";
inline constexpr const wchar_t* kUnknownLibraryResult =
    L"The library answered the reading with the unknown result ";          // + N "."
inline constexpr const wchar_t* kCannotStart = L"Tessaly cannot start: ";  // + why
}  // namespace error_text

// What went wrong, in the few classes a caller acts on. The CLI's exit bits and its error lines
// follow from it.
enum class ErrorKind {
    DeviceOpen,     // the drive, volume or reader could not be opened: nothing was sent to the card
    Transfer,       // a sector transfer or size request failed
    Reader,         // the vendor reader or the card behind it reported a failure
    Volume,         // the card's volume: lock, free space, the exchange file
    CardContent,    // the card answered, but not with a usable SMART record
    CardState,      // the card refused or stayed busy
    Setting,        // a setting of the host (SMART version, reader type) is refused
    Configuration,  // the library's configuration file is missing or broken
    Stopped,        // the caller asked the reading to stop
    Internal,       // buffers, memory, a failure that is not one of ours
    Journal,        // the CLI's sector 0 journal: never reported by the library
    Selection,      // the desktop tool's drive choice: never reported by the library
    Command,        // the CLI's configuration commands: never reported by the library
};

struct ErrorInfo {
    std::int32_t code;
    const char* name;     // lower_case identifier, stable: JSON readers may compare it
    const wchar_t* text;  // the fixed message text, or what the code means where messages vary
    ErrorKind kind;
};

inline constexpr ErrorInfo kErrorRegistry[] = {
    {error_code::kReaderLost, "reader_lost", L"[Reader Lost]: Cannot open USB device.", ErrorKind::DeviceOpen},
    {error_code::kUsbTransaction, "sector_transfer", error_text::kUsbTransactionRead, ErrorKind::Transfer},
    {error_code::kDriveNotFound, "drive_not_found", error_text::kDriveNotFound, ErrorKind::DeviceOpen},
    {error_code::kSystemDriveRefused, "system_drive_refused", error_text::kSystemDriveRefused, ErrorKind::DeviceOpen},
    {error_code::kDiskInUse, "disk_in_use", error_text::kDiskInUse, ErrorKind::DeviceOpen},
    {error_code::kNoMedium, "no_medium", error_text::kNoMedium, ErrorKind::DeviceOpen},
    {error_code::kCannotReadDiskSize, "cannot_read_disk_size", error_text::kCannotReadDiskSize, ErrorKind::DeviceOpen},
    {error_code::kNoDriveSelected, "no_drive_selected", error_text::kNoDriveSelected, ErrorKind::Selection},
    {error_code::kFreeSpace, "free_space", error_text::kFreeSpace, ErrorKind::Volume},
    {error_code::kVolumeInUse, "volume_in_use", error_text::kVolumeInUse, ErrorKind::Volume},
    {error_code::kExchangeFileOffCard, "exchange_file_off_card", error_text::kExchangeFileOffCard, ErrorKind::Volume},
    {error_code::kExchangeFileNotOurs, "exchange_file_not_ours", error_text::kExchangeFileNotOurs, ErrorKind::Volume},
    {error_code::kIncorrectContents, "incorrect_contents", error_text::kIncorrectContents, ErrorKind::CardContent},
    {error_code::kTypeMismatch, "type_mismatch", error_text::kTypeMismatchSectors, ErrorKind::CardContent},
    {error_code::kUnsupportedVersion, "unsupported_version", error_text::kUnsupportedVersion, ErrorKind::Setting},
    {error_code::kUnsupportedReaderType, "unsupported_reader_type", error_text::kUnsupportedReaderType,
     ErrorKind::Setting},
    {error_code::kDeleteSmartFile, "delete_smart_file", error_text::kDeleteSmartFile, ErrorKind::Volume},
    {error_code::kCardStaysBusy, "card_stays_busy", L"the card answered busy for every poll", ErrorKind::CardState},
    {error_code::kDetailDoesNotFit, "detail_does_not_fit", L"the announced detail tables do not fit their sectors",
     ErrorKind::CardContent},
    {error_code::kAnswerPastWindow, "answer_past_window", error_text::kAnswerPastWindow, ErrorKind::CardContent},
    {error_code::kFile, "file", error_text::kConfigMissing, ErrorKind::Configuration},
    {error_code::kDownloadTooLarge, "download_too_large", L"a file does not fit one download to the vendor reader",
     ErrorKind::Internal},
    {error_code::kNoResource, "no_resource", L"the library carries no resource of that name", ErrorKind::Internal},
    {error_code::kIniSyntax, "ini_syntax", L"configuration syntax error", ErrorKind::Configuration},
    {error_code::kIniSectionNotFound, "ini_section_not_found", L"configuration section missing",
     ErrorKind::Configuration},
    {error_code::kIniKeyNotFound, "ini_key_not_found", L"configuration key missing", ErrorKind::Configuration},
    {error_code::kIniNotInteger, "ini_not_integer", L"configuration value is not an integer", ErrorKind::Configuration},
    {error_code::kNoResponse, "reader_no_response", L"the card gave no response", ErrorKind::Reader},
    {error_code::kDataBusy, "reader_data_busy", L"the card's data line stayed busy", ErrorKind::Reader},
    {error_code::kDataCrcStatus, "reader_data_crc_status", L"data CRC status error", ErrorKind::Reader},
    {error_code::kDataCrc16, "reader_data_crc16", L"data CRC16 error", ErrorKind::Reader},
    {error_code::kProgramTimeout, "reader_program_timeout", L"programming timed out", ErrorKind::Reader},
    {error_code::kReceiveDataTimeout, "reader_receive_timeout", L"receiving data timed out", ErrorKind::Reader},
    {error_code::kCardEcc, "reader_card_ecc", L"the card reported an ECC failure", ErrorKind::Reader},
    {error_code::kCcError, "reader_cc_error", L"the card reported a controller error", ErrorKind::Reader},
    {error_code::kResponseCrc7, "reader_response_crc7", L"response CRC7 error", ErrorKind::Reader},
    {error_code::kCardInitTimeout, "card_init_timeout", L"card initialisation through the vendor reader failed",
     ErrorKind::Reader},
    {error_code::kIdentifyCard, "identify_card", L"identifying the card through the vendor reader failed",
     ErrorKind::Reader},
    {error_code::kWriteSector, "write_sector", L"writing a sector through the vendor reader failed", ErrorKind::Reader},
    {error_code::kReadSector, "read_sector", L"reading a sector through the vendor reader failed", ErrorKind::Reader},
    {error_code::kGetCardRegisters, "get_card_registers",
     L"reading the card's registers through the vendor reader failed", ErrorKind::Reader},
    {error_code::kShortCircuit, "reader_short_circuit", L"the vendor reader reports a short circuit",
     ErrorKind::Reader},
    {error_code::kLoginVendorMode, "reader_vendor_login", L"the vendor reader's vendor mode login failed",
     ErrorKind::Reader},
    {error_code::kMeasureClock, "reader_measure_clock", L"the vendor reader cannot measure its clock",
     ErrorKind::Reader},
    {error_code::kOverCurrent, "reader_over_current", L"the vendor reader reports over-current", ErrorKind::Reader},
    {error_code::kUserTerminated, "user_terminated", error_text::kUserTerminated, ErrorKind::Stopped},
    {error_code::kWriteProtected, "write_protected", error_text::kWriteProtected, ErrorKind::CardState},
    {error_code::kCardChanged, "card_changed", error_text::kCardChanged, ErrorKind::CardState},
    {error_code::kBufferSize, "buffer_size", L"a buffer is shorter than required", ErrorKind::Internal},
    {error_code::kAllocation, "allocation", L"page allocation failed", ErrorKind::Internal},
    {error_code::kCommandTooLarge, "command_too_large", L"a vendor reader command asked for more than its fields hold",
     ErrorKind::Internal},
    {error_code::kNotVendorReader, "not_vendor_reader", L"a vendor reader link was asked for an ordinary reader",
     ErrorKind::Internal},
    {error_code::kHostIoHandedOver, "host_io_handed_over", error_text::kHostIoHandedOver, ErrorKind::Internal},
    {error_code::kNoSectorZeroCopy, "no_sector_zero_copy", error_text::kNoSectorZeroCopy, ErrorKind::Internal},
    {error_code::kNoFileService, "no_file_service", L"an INI file was saved without a file service",
     ErrorKind::Internal},
    {error_code::kJournalPending, "journal_pending",
     L"an interrupted read's sector 0 journal is pending: run carvisk recover first", ErrorKind::Journal},
    {error_code::kJournalFile, "journal_file", L"the sector 0 journal cannot be written or read", ErrorKind::Journal},
    {error_code::kConfigTooLarge, "config_too_large", L"the source file is too large for a configuration file",
     ErrorKind::Command},
    {error_code::kOverwriteInput, "overwrite_input", L"encoding would overwrite its input file", ErrorKind::Command},
    {error_code::kConfigNotText, "config_not_text", L"the source file is neither UTF-8 nor UTF-16LE text",
     ErrorKind::Command},
    {error_code::kNotScrambledConfig, "not_scrambled_config", L"the file is not a scrambled configuration file",
     ErrorKind::Command},
    {error_code::kUnknown, "unknown", error_text::kUnknown, ErrorKind::Internal},
};

// The errors that carry only a message, code -1 and sub-code -1: hosts, the tool's "Error Code:
// FFFFFFFF" box and carvisk.h know them by these texts, so they keep that code. Named here, beside the
// coded ones, so that every error text of every deliverable has one row.
struct MessageOnlyError {
    const char* name;
    const wchar_t* text;  // the whole text, or the part before what varies
};

inline constexpr std::int32_t kMessageOnlyCode = -1;

inline constexpr MessageOnlyError kMessageOnlyRegistry[] = {
    {"header_busy", error_text::kHeaderBusy},
    {"config_not_found", error_text::kConfigNotFound},
    {"smart_version_not_correct", error_text::kSmartVersionNotCorrect},
    {"native_scsi_command", error_text::kNativeScsiCommand},
    {"cannot_write_file", error_text::kCannotWriteFile},
    {"cannot_read_file", error_text::kCannotReadFile},
    {"cannot_get_file_size", error_text::kCannotGetFileSize},
    {"cannot_set_file_pointer", error_text::kCannotSetFilePointer},
    {"empty_integer", error_text::kEmptyInteger},
    {"not_integer", error_text::kNotInteger},
    {"library_load_failed", error_text::kLibraryLoadFailed},
    {"export_missing", error_text::kExportMissing},
    {"unknown_reading_error", error_text::kUnknownReadingError},
    {"unknown_library_result", error_text::kUnknownLibraryResult},
    {"cannot_start", error_text::kCannotStart},
};

// Null for a code the registry does not hold (-1: an error that carries only a message, which hosts
// see for the few messages carvisk.h lists with it).
constexpr const ErrorInfo* FindError(std::int32_t code) {
    for (const ErrorInfo& info : kErrorRegistry) {
        if (info.code == code) return &info;
    }
    return nullptr;
}

// A code outside the registry counts as a failed reading.
constexpr ErrorKind KindOf(std::int32_t code) {
    const ErrorInfo* info = FindError(code);
    return info != nullptr ? info->kind : ErrorKind::Internal;
}

// "device_open", "card_content"...: the kind as JSON shows it.
constexpr const char* ErrorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::DeviceOpen:
            return "device_open";
        case ErrorKind::Transfer:
            return "transfer";
        case ErrorKind::Reader:
            return "reader";
        case ErrorKind::Volume:
            return "volume";
        case ErrorKind::CardContent:
            return "card_content";
        case ErrorKind::CardState:
            return "card_state";
        case ErrorKind::Setting:
            return "setting";
        case ErrorKind::Configuration:
            return "configuration";
        case ErrorKind::Stopped:
            return "stopped";
        case ErrorKind::Internal:
            return "internal";
        case ErrorKind::Journal:
            return "journal";
        case ErrorKind::Selection:
            return "selection";
        case ErrorKind::Command:
            return "command";
    }
    return "internal";
}

// Whether the library itself can report the kind (and carvisk.h must document its codes).
constexpr bool LibraryReports(ErrorKind kind) {
    return kind != ErrorKind::Journal && kind != ErrorKind::Selection && kind != ErrorKind::Command;
}

namespace detail {
constexpr bool RegistryIsUnique() {
    constexpr std::size_t kCount = sizeof(kErrorRegistry) / sizeof(kErrorRegistry[0]);
    for (std::size_t i = 0; i < kCount; ++i) {
        for (std::size_t j = i + 1; j < kCount; ++j) {
            if (kErrorRegistry[i].code == kErrorRegistry[j].code) return false;
            if (std::string_view(kErrorRegistry[i].name) == kErrorRegistry[j].name) return false;
        }
        for (const MessageOnlyError& m : kMessageOnlyRegistry) {
            if (std::string_view(kErrorRegistry[i].name) == m.name) return false;
        }
    }
    constexpr std::size_t kMessageCount = sizeof(kMessageOnlyRegistry) / sizeof(kMessageOnlyRegistry[0]);
    for (std::size_t i = 0; i < kMessageCount; ++i) {
        for (std::size_t j = i + 1; j < kMessageCount; ++j) {
            if (std::string_view(kMessageOnlyRegistry[i].name) == kMessageOnlyRegistry[j].name) return false;
        }
    }
    return true;
}
}  // namespace detail
static_assert(detail::RegistryIsUnique(), "an error code or name is registered twice");

}  // namespace carvisk
