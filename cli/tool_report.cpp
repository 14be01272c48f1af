#include "cli/tool_report.h"

#include "common/drive_info.h"
#include "common/error.h"
#include "tool/core/report.h"
#include "tool/core/result_texts.h"
#include "tool/core/settings.h"

namespace carvisk::cli {

namespace {

// The rows' values as the tool takes them from the library's exports, widths included.
tool::ResultValues ResultValuesOf(const CardOutcome& outcome) {
    const SmartReading& r = outcome.reading;
    tool::ResultValues v;
    v.flashType = platform::NarrowToUtf16(platform::Utf16ToNarrow(r.flashTypeName));
    v.mpVersion = platform::NarrowToUtf16(outcome.mpVersion);
    v.lifeMonitor = r.lifeMonitor;
    v.totalPhysicalBlockCount = r.totalPhysicalBlockCount;
    v.initialBadBlockCount = r.header.InitialBadBlockCount;
    v.laterBadBlockCount = static_cast<std::uint16_t>(r.laterBadBlockCount & 0xFFFFu);
    v.eccCapacity = r.header.ECCNumber;
    v.powerCycleCount = r.header.PowerCycleCount;
    v.abnormalShutdownCount = r.header.AbnormalShutDownCount;
    v.averageEraseCount = static_cast<std::uint32_t>(r.averageEraseCount);
    v.maxEraseCount = r.maxEraseCount;
    v.totalEraseCount = r.totalEraseCount;
    v.peCycleCount = r.header.FlashPECycle;
    return v;
}

}  // namespace

bool WriteToolReport(platform::Backend& backend, const std::string& path, const CardOutcome& outcome,
                     std::string& error) {
    const std::wstring programFolder = platform::ExecutableFolder();
    const std::wstring appName = tool::ToolConfig::ReadVersionName(backend.Files(), programFolder);
    // The tool shows the drive as its detection refreshed it; a vendor reader has no drive record.
    CDriveInfo drive(platform::NarrowToUtf16(outcome.drive));
    if (outcome.readerType == 0) {
        try {
            drive.Refresh(backend.Volumes());
        } catch (const CError&) {
        }
    }
    CError readingError;
    readingError.Set(outcome.success ? 0 : outcome.errorCode, outcome.success ? 0 : outcome.errorSubCode,
                     outcome.success ? L"" : platform::NarrowToUtf16(outcome.errorMessage));
    const tool::ResultTexts shown = tool::MakeResultTexts(ResultValuesOf(outcome));
    const std::wstring text =
        tool::ReportText(appName, platform::CurrentLocalTime(), outcome.readerType == 0 ? &drive : nullptr,
                         &readingError, outcome.success ? &shown : nullptr);
    try {
        tool::WriteReportFile(backend.Files(), platform::NarrowToUtf16(path), text);
    } catch (const CError& e) {
        error = platform::Utf16ToNarrow(e.Message());
        return false;
    }
    return true;
}

}  // namespace carvisk::cli
