/*
 * Unpacks a reading object into the arguments that the presentation layer's functions take;
 * without a reading, the report gets null for both the drive and the error.
 */
#include "tool/core/reading_report.h"

namespace carvisk::tool {

ShownReading ShownReadingOf(const CSmartThread& reading) {
    return ShownReadingOf(reading.DriveInfo(), reading.Succeeded(), reading.LastError().Message(), reading.Values());
}

std::wstring ReportText(const ReportContent& c) {
    return ReportText(c.appName, c.time, c.reading != nullptr ? &c.reading->DriveInfo() : nullptr,
                      c.reading != nullptr ? &c.reading->LastError() : nullptr, c.shownResults);
}

}  // namespace carvisk::tool
