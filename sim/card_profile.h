// Everything a simulated card is made of: its identity, the values its firmware reports, how its
// wear tables are generated, and the firmware faults to inject. Filled by the world loader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace carvisk::sim {

// How one per-VB table is spread over the blocks.
struct Distribution {
    enum class Shape { Uniform, Normal, HotCold } shape = Shape::Normal;
    std::uint32_t mean = 0;
    std::uint32_t spread = 0;       // half-width (uniform) or about one standard deviation (normal)
    std::uint32_t hotPercent = 10;  // HotCold: share of hot blocks, which wear three times the mean
};

struct TableGeometry {
    std::uint32_t totalVBCountOfFlash = 1024;
    std::uint32_t totalVBCountWithHash = 1024;
    std::uint16_t gapOffset = 0;   // VB_GapOffset: real entries between two gaps (0: no gaps)
    std::uint16_t gapNumber = 0;   // VB_GapNumber: entries per gap
    bool globalReadCount = false;  // kind 2 answers in the index/value + remainder layout
    std::uint8_t grcSectors = 0;   // SMART_XfrCnt_GRC; 0 picks enough sectors for one byte per entry
    // TotalVBCountWithHash per answer kind where kinds announce different entry counts (empty: all
    // kinds use totalVBCountWithHash); the tables are generated for the largest.
    std::vector<std::uint32_t> totalVBCountWithHashByKind;
    std::uint32_t WithHash(int kind) const {
        return totalVBCountWithHashByKind.empty() ? totalVBCountWithHash : totalVBCountWithHashByKind[kind];
    }
};

struct TableRecipe {
    std::uint64_t seed = 1;
    Distribution erase{Distribution::Shape::Normal, 300, 60, 10};
    Distribution read{Distribution::Shape::Normal, 20000, 8000, 10};  // whole read counts
    std::uint32_t invalidEntries = 0;   // extra entries whose erase and read counts are unknown
    std::uint32_t runtimeBad = 0;       // run-time bad entries with status 1
    std::uint32_t uncorrectable = 0;    // run-time bad entries with status 2
};

// Header values; unset optionals are derived from the tables.
struct HeaderValues {
    std::string hwVersion = "KD4730-SIM";
    std::string fwVersion = "FW 1.00";
    std::uint8_t flashType = 3;
    std::array<std::uint8_t, 6> flashId{0x98, 0xDE, 0x94, 0x93, 0x76, 0xD0};
    std::uint32_t flashPECycle = 3000;
    std::uint16_t initialBadBlockCount = 12;
    std::optional<std::uint16_t> laterBadBlockCount;
    std::uint16_t spareBlockCount = 40;
    std::uint8_t eccNumber = 72;
    std::optional<std::uint32_t> totalEraseCount;
    std::uint32_t abnormalShutDownCount = 3;
    std::uint32_t powerCycleCount = 1200;
    std::uint8_t totalCECount = 2;
    std::uint8_t planesPerVPage = 2;
    std::uint16_t mpVersion[2] = {1, 0};
    std::uint32_t writeCnt = 0;
    std::uint16_t tempWriteCnt = 0;
    std::uint16_t readCntVBNum = 0;
    std::uint16_t eraseCountOffset = 0;
    std::optional<std::uint16_t> minEraseCnt;
    std::optional<std::uint16_t> maxEraseCnt;
    std::uint8_t writableOnceFlag = 0, cmd42Lock = 0, firmwareLock = 0;
    std::string clientMark;
    std::uint8_t wpStatus = 0;
    std::uint8_t headerVersion = 2;
    bool legacyTransferCount = false;  // count in SMART_TransferCnt, SMART_TransferCnt4LS = 0xFFFF
};

struct CidValues {
    std::uint8_t manufacturerId = 0x27;
    std::string oemId = "PH";
    std::string productName = "SD08G";
    std::uint8_t revision = 0x60;
    std::uint32_t serial = 0x12345678;
    std::uint16_t year = 2021;
    std::uint8_t month = 6;
};

struct FirmwareFaults {
    bool neverReady = false;             // every header (and first detail) stays busy
    bool wrongKind = false;              // SMART_Info_Type names the next kind
    bool noSignature = false;            // headers without "SI0"
    bool answerTooLong = false;          // file answers claim more sectors than the window holds
    bool transferCountTooSmall = false;  // one detail sector fewer than the entries need
};

// Answers captured from a card (or made by hand), served verbatim. Empty names: zero sectors.
struct ReplayKind {
    std::string header;  // 512 bytes, the header at LBA kind
    std::string detail;  // detail sector i at bytes i*512 (kind 2: remainder sectors follow)
    std::string window;  // the file-exchange answer window, from the request sector's position on
};
struct ReplaySet {
    std::array<ReplayKind, 4> kinds;
};

struct CardProfile {
    std::string name;
    std::uint64_t capacityBytes = 8ull << 30;
    std::string imagePath;
    bool foreign = false;          // no special-mode firmware at all
    std::string entryKey = "KDSMART3";
    std::uint32_t busyAnswers = 0;  // busy answers before each header
    std::uint8_t busyValue = 1;     // PrepareBusy of a busy answer (any non-zero value)
    HeaderValues header;
    CidValues cid;
    TableGeometry geometry;
    TableRecipe tables;
    FirmwareFaults faults;
    std::optional<ReplaySet> replay;
};

}  // namespace carvisk::sim
