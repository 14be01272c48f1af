/*
 * Translates one card's outcome into names for output, exit status bits and the inputs of the
 * health verdict. A failed outcome gets its bit from the kind of its error alone, while a
 * successful one collects bits from its verdict.
 */
#include "cli/card_outcome.h"

#include "common/error_codes.h"

namespace carvisk::cli {

const char* ReaderTypeName(ReaderType readerType) {
    switch (readerType) {
        case ReaderType::VendorDriver:
            return "vendor";
        case ReaderType::VendorPassThrough:
            return "native";
        case ReaderType::Ordinary:
            break;
    }
    return "ordinary";
}

std::string MetricDeviceName(const std::string& drive) {
    const std::string prefix = "/dev/";
    // Searching backwards from position 0 tests the start only: "/dev/sdb1" gives "sdb1", and "E:"
    // stays as it is.
    return drive.rfind(prefix, 0) == 0 ? drive.substr(prefix.size()) : drive;
}

int FailureExitBit(std::int32_t errorCode) {
    return KindOf(errorCode) == ErrorKind::DeviceOpen ? kExitDeviceOpen : kExitReadFailed;
}

const char* FailureHeading(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::DeviceOpen:
            return "Device could not be opened";
        case ErrorKind::Journal:
            return "Reading refused";
        default:
            return "Reading failed";
    }
}

int ExitBits(const CardOutcome& outcome) {
    if (!outcome.success) return FailureExitBit(outcome.errorCode);
    // The bits add up: life low (8) with bad blocks (16) gives 24, and a failing level on top
    // gives 152.
    int bits = 0;
    if (outcome.verdict.implausible) bits |= kExitReadFailed;
    if (outcome.verdict.lifeLow) bits |= kExitLifeLow;
    if (outcome.verdict.blocksBad) bits |= kExitBlocksBad;
    if (outcome.verdict.blocksWorn) bits |= kExitBlocksWorn;
    // A failing card and a warning one can share a reason's bit (spare blocks low or none left).
    if (outcome.verdict.level == HealthLevel::Failing) bits |= kExitFailing;
    return bits;
}

HealthInputs HealthInputsOf(const SmartReading& r, int detailsRead) {
    HealthInputs in;
    in.lifeUsedPercent = r.lifeMonitor;
    in.remainingLifePercent = r.remainingLife;
    in.ratedCycles = r.header.FlashPECycle;
    in.totalPhysicalBlocks = r.totalPhysicalBlockCount;
    in.initialBadBlocks = r.header.InitialBadBlockCount;
    in.laterBadBlocks = r.laterBadBlockCount;
    in.spareBlocks = r.minSpareBlockCount;
    // The smallest and largest counts below are copied in either case; this flag tells the verdict
    // whether they were asked for.
    in.blockEraseCountsRead = (detailsRead & kDetailEraseCounts) != 0;
    in.minEraseCount = r.minEraseCount;
    in.maxEraseCount = r.maxEraseCount;
    const SmartHeaderFields& h = r.header;
    in.rawCounters = {h.FlashPECycle,    h.TotalVBCountWithHash, h.TotalEraseCount, h.AbnormalShutDownCount,
                      h.PowerCycleCount, h.TotalVBCountOfFlash,  h.WriteCnt};
    return in;
}

}  // namespace carvisk::cli
