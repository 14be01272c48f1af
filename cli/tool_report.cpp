#include "cli/tool_report.h"

#include "cli/textfile.h"
#include "common/drive_info.h"
#include "common/error.h"
#include "library/exported_values.h"
#include "tool/presentation/export_values.h"
#include "tool/presentation/report.h"
#include "tool/presentation/tool_config.h"

namespace carvisk::cli {

namespace {

// What the library's exports return for the reading, before the tool cuts them to its widths.
tool::ExportResults ExportResultsOf(const CardOutcome& outcome) {
    const SmartReading& r = outcome.reading;
    tool::ExportResults e;
    e.flashType = platform::SystemTextToUtf16(exported::FlashType(r));
    e.mpVersion = platform::SystemTextToUtf16(outcome.mpVersion);
    e.lifeMonitor = exported::LifeMonitor(r);
    e.totalPhysicalBlockCount = exported::TotalPhysicalBlockCountOfFlash(r);
    e.initialBadBlockCount = exported::InitialBadBlockCount(r);
    e.laterBadBlockCount = exported::LaterBadBlockCount(r);
    e.eccCapacity = exported::ECCCapacity(r);
    e.powerCycleCount = exported::PowerCycleCount(r);
    e.abnormalShutdownCount = exported::AbnormalShutdownCount(r);
    e.averageEraseCount = static_cast<std::uint32_t>(exported::AverageEraseCount(r));
    e.maxEraseCount = exported::MaxEraseCount(r);
    e.minEraseCount = exported::MinEraseCount(r);
    e.totalEraseCount = exported::TotalEraseCount(r);
    e.peCycleCount = exported::PECycleCount(r);
    e.minSpareBlockCount = exported::MinSpareBlockCount(r);
    return e;
}

}  // namespace

bool WriteToolReport(platform::Backend& backend, const std::string& path, const CardOutcome& outcome,
                     std::string& error) {
    const std::wstring programFolder = platform::ExecutableFolder();
    const std::wstring appName = tool::ToolConfig::ReadVersionName(backend.Files(), programFolder);
    // The tool shows the drive as its detection refreshed it; a vendor reader has no drive record.
    CDriveInfo drive(platform::SystemTextToUtf16(outcome.drive));
    if (outcome.readerType == ReaderType::Ordinary) {
        try {
            drive.Refresh(backend.Volumes());
        } catch (const CError&) {
        }
    }
    const tool::ShownReading shown =
        tool::ShownReadingOf(drive, outcome.success, platform::SystemTextToUtf16(outcome.errorMessage),
                             tool::ResultValuesFromExports(ExportResultsOf(outcome)));
    const std::wstring text = tool::ReportText(appName, platform::CurrentLocalTime(), shown);
    // The host's file, written as the other outputs are, so a failure names it and the reason.
    return WriteFileAtomically(path, tool::ReportFileBytes(text), error);
}

}  // namespace carvisk::cli
