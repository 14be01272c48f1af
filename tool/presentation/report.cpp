/*
 * Builds the text of a reading's report and the names and bytes of the files the tool writes.
 * ShownReadingOf turns the outcome of a reading into a drive record with either an error or row
 * texts, and the ReportText overload for it passes these on as pointers, null standing for a part
 * to leave out. WriteReportFile then encodes the finished text and writes it. The raw cache file
 * is separate and holds no text.
 */
#include "tool/presentation/report.h"

#include "common/error.h"
#include "common/io_file.h"
#include "common/text.h"

namespace carvisk::tool {

namespace {

constexpr const wchar_t* kLineEnd = L"\r\n";
constexpr const wchar_t* kRule = L"\r\n--------------------------\r\n";
constexpr int kRowNameWidth = 29;

struct ReportRow {
    const wchar_t* name;
    ResultRow row;
};
// The table's order is the order of the lines in the report. Leading spaces belong to the names:
// they indent a sub-row under its group.
constexpr ReportRow kReportRows[] = {
    {L"Flash Type", ResultRow::FlashType},
    {L"FW Version", ResultRow::FwVersion},
    {L"Maker Information", ResultRow::MakerInformation},
    {L"Endurance Life Ratio", ResultRow::EnduranceLifeRatio},
    {L"Good Block Ratio", ResultRow::GoodBlockRatio},
    {L"FW ECC BIT Setting", ResultRow::FwEccBit},
    {L"Total Power Up Count", ResultRow::TotalPowerOnCount},
    {L"Abnormal Power On Count", ResultRow::AbnormalPowerOnCount},
    {L"Erase Count : Average", ResultRow::EraseCountAverage},
    {L"Erase Count : Maximum", ResultRow::EraseCountMaximum},
    {L"              Total Number", ResultRow::EraseCountTotalNumber},
    {L"              Erase Endurance", ResultRow::EraseCountEraseEndurance},
    {L"Scan Bad Block", ResultRow::ScanBadBlock},
    {L"            Early Bad", ResultRow::EarlyBad},
    {L"            Later Bad", ResultRow::LaterBad},
};

// Created replacing any file, for writing, shared with every other opener.
CIoFile CreateReplacing(platform::FileService& files, const std::wstring& path) {
    return CIoFile(files, path, platform::kAccessWrite, platform::Disposition::CreateAlways, platform::kFlagsNormal,
                   platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
}

}  // namespace

std::wstring ErrorDialogText(std::int32_t code, const std::wstring& message) {
    // The cast to unsigned makes a negative code print as its bit pattern: -1 gives FFFFFFFF.
    return L"Error Code: " + HexText<wchar_t>(static_cast<std::uint32_t>(code), 4) + kLineEnd + message;
}

std::wstring ReportText(const std::wstring& appName, const platform::LocalTime& time, const CDriveInfo* drive,
                        const CError* error, const ResultTexts* shownResults) {
    std::wstring text = L"App Name              : " + appName;
    text += L"\r\nDate & Time           : " + DateTimeText(1, time);
    text += kLineEnd;
    // Without a valid size the whole drive block is left out, name included.
    if (drive != nullptr && drive->SizeValid()) {
        text += L"- Drive: [" + drive->Name() + L"]\r\n";
        text += L"- FS Type: " + drive->FileSystemName() + kLineEnd;
        text += L"- Free Bytes: " + UInt64ToText(drive->FreeBytesToCaller()) + kLineEnd;
        text += L"- Total Bytes: " + UInt64ToText(drive->TotalBytes()) + kLineEnd;
    }
    // Either number being non-zero counts as an error, so a sub-code alone is enough to print
    // these lines.
    if (error != nullptr && (error->Code() != 0 || error->SubCode() != 0)) {
        text += L"Error Code: " + HexText<wchar_t>(static_cast<std::uint32_t>(error->Code()), 4) + kLineEnd;
        // No line end follows the message. When rows follow, the rule's own leading CR LF closes
        // the line.
        text += L"Message: " + error->Message();
    }
    const ResultTexts* const shown = shownResults;
    if (shown != nullptr) {
        text += kRule;
        text += L"SMART Information";
        text += kRule;
        for (const ReportRow& r : kReportRows) {
            std::wstring name = r.name;
            // Pads the name so that the equals signs line up: "Flash Type" has 10 characters and
            // gets 19 spaces. The size test also guards the unsigned subtraction, which would wrap
            // for a name longer than the width.
            if (name.size() < static_cast<std::size_t>(kRowNameWidth)) name.append(kRowNameWidth - name.size(), L' ');
            text += L" " + name + L" = " + TextOf(*shown, r.row) + kLineEnd;
        }
        text += kRule;
    }
    return text;
}

ShownReading ShownReadingOf(const CDriveInfo& drive, bool succeeded, const std::wstring& failureMessage,
                            const ResultValues& values) {
    // Code and sub-code 0 mean no error, so a success needs to add only its rows.
    ShownReading shown{drive, CError(0, 0), std::nullopt};
    if (succeeded) {
        shown.rows = MakeResultTexts(values);
    } else {
        // The non-zero codes are what makes ReportText print the message; the rows stay empty, so
        // the report has no SMART section.
        shown.error.Set(-1, -1, failureMessage);
    }
    return shown;
}

std::wstring ReportText(const std::wstring& appName, const platform::LocalTime& time, const ShownReading& shown) {
    return ReportText(appName, time, &shown.drive, &shown.error, shown.rows ? &*shown.rows : nullptr);
}

// The numbers are not padded with zeros, so sorting by name is not sorting by time: "2016_10_..."
// comes before "2016_8_...".
std::wstring ProposedReportFileName(const platform::LocalTime& time) { return DateTimeText(0, time) + L".txt"; }

std::wstring WithReportExtension(const std::wstring& chosen) {
    // Only a dot inside the last component counts: "a.b/report" has its dot before the name and
    // becomes "a.b/report.txt", "report.log" stays as it is, and ".notes" becomes ".notes.txt".
    const std::size_t slash = chosen.find_last_of(L"/\\");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::size_t dot = chosen.find_last_of(L'.');
    // A leading dot names a hidden file rather than starting an extension.
    const bool hasExtension = dot != std::wstring::npos && dot > nameStart;
    return hasExtension ? chosen : chosen + L".txt";
}

std::string ReportFileBytes(const std::wstring& text) {
    // wchar_t is 32-bit on Linux: each UTF-16 unit as two little-endian bytes, no byte-order mark.
    std::string bytes(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The low byte goes first: U+0416 is stored as the bytes 16 04.
        const auto unit = static_cast<std::uint16_t>(text[i]);
        bytes[2 * i] = static_cast<char>(unit & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(unit >> 8);
    }
    return bytes;
}

void WriteReportFile(platform::FileService& files, const std::wstring& path, const std::wstring& text) {
    // Encoded before the file is opened, so the old report is replaced only once the new bytes are
    // ready.
    const std::string bytes = ReportFileBytes(text);
    CreateReplacing(files, path).Write(bytes.data(), bytes.size());
}

std::wstring RawCachePath(const std::wstring& programFolder) {
    const wchar_t sep = platform::PathSeparator();
    return programFolder + sep + L"raw" + sep + L"cache.raw";
}

void WriteRawCacheFile(platform::FileService& files, const std::wstring& programFolder) {
    const std::wstring folder = programFolder + platform::PathSeparator() + L"raw";
    // Makes only the "raw" folder, with no call for folders above it. The result is not looked at;
    // what counts is whether the file can be created next.
    if (!files.Exists(folder)) files.MakeFolder(folder);
    CreateReplacing(files, RawCachePath(programFolder)).WriteByteOrderMark();
}

}  // namespace carvisk::tool
