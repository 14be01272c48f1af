// What reading one card gave: the reading value on success, the error on failure, and the verdict.
// Every output form (text, JSON, metrics, history) is made from this one value.
#pragma once

#include <cstdint>
#include <string>

#include "common/error_codes.h"
#include "common/health_verdict.h"
#include "common/reader_type.h"
#include "library/smart/smart_reading.h"

namespace carvisk::cli {

// The exit status bits; for several cards the OR of all.
enum ExitBit : int {
    kExitCommandLine = 1,  // the command line could not be used
    kExitDeviceOpen = 2,   // the device could not be opened
    kExitReadFailed = 4,   // the SMART reading failed or its values are implausible
    kExitLifeLow = 8,      // life remaining at or below the warning threshold
    kExitBlocksBad = 16,   // bad or spare blocks past their thresholds
    kExitBlocksWorn = 32,  // a block erased past the rated P/E cycles (by its threshold)
    kExitOutputFile = 64,  // an output file (--prometheus, --report, --history, --trace) could not be written
    kExitFailing = 128,    // the verdict is failing (beside the bits of its reasons)
};

// The detail data a reading asks for besides the header (the --func-sel bits). What was not asked
// for is not in the reading: it is left out of every output and never judged.
enum DetailBit : int {
    kDetailEraseCounts = 1,  // per-block erase counts: smallest and largest count, erase histogram
    kDetailReadCounts = 2,   // per-block read counts: read histogram
    kDetailRunTimeBad = 4,   // run-time bad block table: ECC uncorrectable blocks
};

struct CardOutcome {
    std::string drive;  // as given: /dev/sdb1, E:
    ReaderType readerType = ReaderType::Ordinary;
    std::string protocol;  // how the record was asked for
    bool success = false;
    std::int32_t errorCode = 0;
    std::int32_t errorSubCode = 0;
    std::string errorMessage;                                                      // UTF-8
    SmartReading reading;                                                          // meaningful only on success
    int detailsRead = kDetailEraseCounts | kDetailReadCounts | kDetailRunTimeBad;  // DetailBit set asked for
    std::string mpVersion;
    std::string libraryVersion;
    double durationSeconds = 0.0;
    std::int64_t finishedUnixSeconds = 0;
    HealthVerdict verdict;
};

// "ordinary", "vendor", "native".
const char* ReaderTypeName(ReaderType readerType);
// The device label node_exporter would use: the path without "/dev/".
std::string MetricDeviceName(const std::string& drive);
// The exit bit of a failure with this code, from its kind in the error registry: the device could not
// be opened, or the reading failed.
int FailureExitBit(std::int32_t errorCode);
// The heading of a failed card's error line: "Device could not be opened", "Reading refused" (a
// pending journal), "Reading failed".
const char* FailureHeading(ErrorKind kind);
// The exit status bits of one outcome.
int ExitBits(const CardOutcome& outcome);
// The verdict's inputs from a reading that holds the detail data `detailsRead` (DetailBit set).
HealthInputs HealthInputsOf(const SmartReading& reading, int detailsRead);

}  // namespace carvisk::cli
