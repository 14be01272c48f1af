// The report of a reading object: what the window's Save and the tests build from a CSmartThread.
#pragma once

#include <string>

#include "platform/platform.h"
#include "tool/core/smart_thread.h"
#include "tool/presentation/report.h"

namespace carvisk::tool {

// What a finished reading shows (its failure as code -1 with the library's message).
ShownReading ShownReadingOf(const CSmartThread& reading);

// What a report shows: the window caption, the time the file name was chosen, the reading, and the
// row texts when a successful reading is shown (null when none is).
struct ReportContent {
    std::wstring appName;
    platform::LocalTime time;
    const CSmartThread* reading = nullptr;
    const ResultTexts* shownResults = nullptr;
};
std::wstring ReportText(const ReportContent& content);

}  // namespace carvisk::tool
