#include "cli/tool_report.h"

#include "cli/textfile.h"
#include "common/drive_info.h"
#include "common/error.h"
#include "tool/presentation/export_values.h"
#include "tool/presentation/report.h"
#include "tool/presentation/tool_config.h"

namespace carvisk::cli {

namespace {

// What the library's exports return for the reading, before the tool cuts them to its widths.
tool::ExportResults ExportResultsOf(const CardOutcome& outcome) {
    const SmartReading& r = outcome.reading;
    tool::ExportResults e;
    e.flashType = platform::SystemTextToUtf16(platform::Utf16ToSystemText(r.flashTypeName));
    e.mpVersion = platform::SystemTextToUtf16(outcome.mpVersion);
    e.lifeMonitor = r.lifeMonitor;
    e.totalPhysicalBlockCount = r.totalPhysicalBlockCount;
    e.initialBadBlockCount = r.header.InitialBadBlockCount;
    e.laterBadBlockCount = r.laterBadBlockCount;
    e.eccCapacity = r.header.ECCNumber;
    e.powerCycleCount = r.header.PowerCycleCount;
    e.abnormalShutdownCount = r.header.AbnormalShutDownCount;
    e.averageEraseCount = static_cast<std::uint32_t>(r.averageEraseCount);
    e.maxEraseCount = r.maxEraseCount;
    e.totalEraseCount = r.totalEraseCount;
    e.peCycleCount = r.header.FlashPECycle;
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
