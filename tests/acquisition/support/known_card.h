// A card of known content for acquisition tests: SMART header sectors written byte by byte from the
// record layout (big-endian, independent of the library's converter), small detail tables, and the
// replay files a simulated card answers with. Tests compute every expected value from this
// description, never from the library's answers.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace carvisk::test {

using Sector = std::array<std::uint8_t, 512>;

inline void PutBe16(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 8);
    at[1] = static_cast<std::uint8_t>(v);
}
inline void PutBe32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct KnownHeader {
    std::string hwVersion = "KD4730-KNOWN";
    std::string fwVersion = "FW 2.05";
    std::uint8_t flashType = 3;
    std::array<std::uint8_t, 6> flashId{0x45, 0xDE, 0x94, 0x93, 0x76, 0x51};
    std::uint32_t flashPECycle = 3000;
    std::uint32_t totalVBCountWithHash = 100;
    std::uint16_t initialBadBlockCount = 17;
    std::uint16_t laterBadBlockCount = 9;
    std::uint16_t spareBlockCount = 33;
    std::uint8_t eccNumber = 72;
    std::uint32_t totalEraseCount = 5050;
    std::uint32_t abnormalShutDownCount = 12;
    std::uint32_t powerCycleCount = 3456;
    std::uint8_t totalCECount = 4;
    std::uint8_t planesPerVPage = 2;
    std::uint16_t mpVersion[2] = {12, 5};
    std::uint32_t totalVBCountOfFlash = 100;
    std::array<std::uint8_t, 16> cid{'S', 'I', 'M', 'C', 'A', 'R', 'D', '1', 0x42, 0x01, 0x02, 0x03, 0x04, 0x01, 0x53, 0x01};
    std::array<std::uint8_t, 16> csd{0x40, 0x0E, 0x00, 0x32, 0x5B, 0x59, 0x00, 0x00, 0x3B, 0x37, 0x7F, 0x80, 0x0A, 0x40, 0x00, 0x8D};
    std::array<std::uint8_t, 8> scr{0x02, 0x35, 0x80, 0x03, 0x00, 0x00, 0x00, 0x00};
    std::uint16_t minEraseCnt = 6;
    std::uint16_t maxEraseCnt = 104;
    std::uint16_t eraseCountOffset = 5;
    std::string clientMark = "KNOWN MARK";
    std::uint8_t wpStatus = 0;
    std::uint8_t headerVersion = 2;
};

// One answer header: kind, detail sector count and global read count sectors as given.
inline Sector BuildHeader(const KnownHeader& h, std::uint8_t kind, std::uint16_t transferCount, std::uint8_t grcSectors = 0) {
    Sector s{};
    s[0] = 'S';
    s[1] = 'I';
    s[2] = '0';
    std::memcpy(&s[3], h.hwVersion.data(), std::min<std::size_t>(16, h.hwVersion.size()));
    std::memcpy(&s[19], h.fwVersion.data(), std::min<std::size_t>(16, h.fwVersion.size()));
    s[35] = h.flashType;
    std::copy(h.flashId.begin(), h.flashId.end(), &s[36]);
    PutBe32(&s[42], h.flashPECycle);
    PutBe32(&s[46], h.totalVBCountWithHash);
    PutBe16(&s[50], h.initialBadBlockCount);
    PutBe16(&s[52], h.laterBadBlockCount);
    PutBe16(&s[54], h.spareBlockCount);
    s[56] = h.eccNumber;
    PutBe32(&s[57], h.totalEraseCount);
    PutBe32(&s[61], h.abnormalShutDownCount);
    PutBe32(&s[65], h.powerCycleCount);
    s[69] = transferCount <= 0xFF ? static_cast<std::uint8_t>(transferCount) : 0;
    s[70] = kind;
    s[71] = h.totalCECount;
    s[72] = h.planesPerVPage;
    s[73] = 0;  // ready
    PutBe16(&s[74], h.mpVersion[0]);
    PutBe16(&s[76], h.mpVersion[1]);
    PutBe32(&s[78], h.totalVBCountOfFlash);
    s[94] = grcSectors;
    std::copy(h.cid.begin(), h.cid.end(), &s[95]);
    std::copy(h.csd.begin(), h.csd.end(), &s[111]);
    std::copy(h.scr.begin(), h.scr.end(), &s[127]);
    PutBe16(&s[138], transferCount);
    PutBe16(&s[140], h.minEraseCnt);
    PutBe16(&s[142], h.maxEraseCnt);
    PutBe16(&s[144], h.eraseCountOffset);
    std::memcpy(&s[152], h.clientMark.data(), std::min<std::size_t>(356, h.clientMark.size()));
    s[508] = h.wpStatus;
    s[510] = h.headerVersion;
    return s;
}

// Raw 16-bit table entries, big-endian, padded with zeros to whole sectors.
inline std::vector<std::uint8_t> TableSectors(const std::vector<std::uint16_t>& entries) {
    std::vector<std::uint8_t> out((entries.size() * 2 + 511) / 512 * 512, 0);
    for (std::size_t j = 0; j < entries.size(); ++j) PutBe16(&out[2 * j], entries[j]);
    return out;
}

// The known card's tables, as the card sends them (raw entries).
struct KnownTables {
    std::vector<std::uint16_t> eraseRaw;    // count minus EraseCountOffset; 0xFFFE unknown
    std::vector<std::uint16_t> readRaw;     // read count / 255; 0xFFFE unknown
    std::vector<std::uint16_t> runTimeBad;  // status per entry
};

inline KnownTables MakeKnownTables(std::uint32_t n) {
    KnownTables t;
    for (std::uint32_t j = 0; j < n; ++j) {
        t.eraseRaw.push_back(j == 0 ? 0xFFFE : static_cast<std::uint16_t>(j));
        t.readRaw.push_back(j == 1 ? 0xFFFE : static_cast<std::uint16_t>(2 * j));
        std::uint16_t bad = 0;
        if (j == 3) bad = 1;
        if (j == 10 || j == 30) bad = 2;
        if (j == 20) bad = 0x0102;  // low byte 2, but not status 2
        t.runTimeBad.push_back(bad);
    }
    return t;
}

inline void WriteFileBytes(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
inline void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    WriteFileBytes(file, bytes.data(), bytes.size());
}

// Writes the replay files of all four kinds into `folder` and returns the card's "replay" JSON
// value (file names relative to the world file's folder, which must be `folder`). With a window
// fill, every file answer window is 2 x 128 sectors of that byte instead of the real answer.
inline std::string WriteKnownReplay(const std::filesystem::path& folder, const KnownHeader& h, const KnownTables& t,
                                    const std::string& prefix = "known", int windowFill = -1) {
    const std::vector<std::uint8_t> detail[4] = {{}, TableSectors(t.eraseRaw), TableSectors(t.readRaw),
                                                 TableSectors(t.runTimeBad)};
    std::string json = R"({"kinds": [)";
    for (int kind = 0; kind < 4; ++kind) {
        const std::string base = prefix + "-k" + std::to_string(kind);
        const Sector header = BuildHeader(h, static_cast<std::uint8_t>(kind),
                                          static_cast<std::uint16_t>(detail[kind].size() / 512));
        WriteFileBytes(folder / (base + ".hdr"), header.data(), header.size());
        if (kind != 0) json += ",";
        json.append(R"({"kind": )").append(std::to_string(kind)).append(R"(, "header": ")").append(base).append(".hdr\"");
        if (windowFill >= 0) {
            WriteFileBytes(folder / (base + ".win"), std::vector<std::uint8_t>(256 * 512, static_cast<std::uint8_t>(windowFill)));
            json += R"(, "window": ")" + base + ".win\"";
        }
        if (!detail[kind].empty()) {
            WriteFileBytes(folder / (base + ".det"), detail[kind]);
            json += R"(, "detail": ")" + base + ".det\"";
        }
        json += "}";
    }
    return json + "]}";
}

// Expected values of a decoded table, computed from the raw entries by the documented rules.
inline std::vector<std::uint32_t> ExpectedEraseCounts(const KnownTables& t, std::uint16_t offset) {
    std::vector<std::uint32_t> out;
    for (std::uint16_t v : t.eraseRaw) {
        if (v == 0xFFFE) out.push_back(0xFFFFFFFEu);
        else out.push_back(std::uint32_t{v} + offset <= 100000u ? std::uint32_t{v} + offset : v);
    }
    return out;
}
inline std::vector<std::uint32_t> ExpectedNativeReadCounts(const KnownTables& t) {
    std::vector<std::uint32_t> out;
    for (std::uint16_t v : t.readRaw) out.push_back(v == 0xFFFE ? 0xFFFFEu : std::uint32_t{v} * 255u);
    return out;
}

struct Bin {
    std::uint32_t lower, upper, count;
    bool operator==(const Bin&) const = default;
};

// At most ten bins of equal width (the ceiling of the range over ten; 1 for a range of ten values
// or fewer). A bin after the first that reaches the largest value with one more step is the last
// and ends at the largest value. Counts are in physical blocks.
inline std::vector<Bin> ExpectedBins(const std::vector<std::uint32_t>& values, std::uint32_t ignore, std::uint32_t unit) {
    std::uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (std::uint32_t v : values) {
        if (v >= ignore) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    std::vector<Bin> bins;
    if (lo > hi) return bins;
    const std::uint64_t range = std::uint64_t{hi} - lo + 1;
    const std::uint64_t width = range <= 10 ? 1 : (range + 9) / 10;
    const std::size_t most = range <= 10 ? static_cast<std::size_t>(range) : 10;
    for (std::uint64_t low = lo;; low += width) {
        if (bins.size() + 1 == most || (!bins.empty() && low + width >= hi) || low + width > hi) {
            bins.push_back({static_cast<std::uint32_t>(low), hi, 0});
            break;
        }
        bins.push_back({static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low + width - 1), 0});
    }
    for (std::uint32_t v : values) {
        if (v >= ignore) continue;
        for (Bin& b : bins) {
            if (b.lower <= v && v <= b.upper) b.count += unit;
        }
    }
    return bins;
}

}  // namespace carvisk::test
