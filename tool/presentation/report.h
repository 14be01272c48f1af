// The report file of a reading (UTF-16LE, no byte-order mark, CR LF lines) and the raw cache file.
#pragma once

#include <optional>
#include <string>

#include "common/drive_info.h"
#include "common/error.h"
#include "platform/platform.h"
#include "tool/presentation/result_texts.h"

namespace carvisk::tool {

// "Error Code: " plus the code in upper-case hexadecimal with at least four digits, "\r\n", the message.
std::wstring ErrorDialogText(std::int32_t code, const std::wstring& message);

// The report from its parts: the drive record (null: no drive lines), the reading's error (null or
// code and sub-code 0: none) and the shown row texts (null: no SMART section).
std::wstring ReportText(const std::wstring& appName, const platform::LocalTime& time, const CDriveInfo* drive,
                        const CError* error, const ResultTexts* shownResults);

// The reading a report is of, as the window shows it: the drive record, the reading's error (code and
// sub-code 0 for none) and the rows of a successful reading.
struct ShownReading {
    CDriveInfo drive;
    CError error{0, 0};
    std::optional<ResultTexts> rows;
};
// What a reading shows: every failure as code -1 with the library's message and no rows, a success
// as the rows of its values.
ShownReading ShownReadingOf(const CDriveInfo& drive, bool succeeded, const std::wstring& failureMessage,
                            const ResultValues& values);
// The report of a shown reading: the one function behind the window's Save and the CLI's --report.
std::wstring ReportText(const std::wstring& appName, const platform::LocalTime& time, const ShownReading& shown);

// "2016_8_3_9_5_7.txt" for 3 August 2016, 09:05:07.
std::wstring ProposedReportFileName(const platform::LocalTime& time);
// Appends ".txt" to a chosen name whose last component has no extension at all.
std::wstring WithReportExtension(const std::wstring& chosen);

// The report file's bytes: `text` as UTF-16LE without a byte-order mark.
std::string ReportFileBytes(const std::wstring& text);
// Writes ReportFileBytes(text) in one write, replacing any file. COpenFileError when it cannot be created.
void WriteReportFile(platform::FileService& files, const std::wstring& path, const std::wstring& text);

// <programFolder>/raw/cache.raw (raw\cache.raw on Windows) with the two bytes FF FE.
std::wstring RawCachePath(const std::wstring& programFolder);
void WriteRawCacheFile(platform::FileService& files, const std::wstring& programFolder);

}  // namespace carvisk::tool
