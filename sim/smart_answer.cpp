/*
 * Builds the answer an emulated card gives to a wear query: a header sector and, for kinds 1 to 3,
 * a detail table in whole 512-byte sectors. BuildKindAnswer fits copies of the tables to the
 * card's geometry, encodes the one the kind selects, and then fills the header from those same
 * tables and the encoded length, so the detail has to be final before the header is written.
 * BuildBusyHeader makes a header alone. Nothing is kept between calls, and tables too long for the
 * format raise std::invalid_argument.
 */
#include "sim/smart_answer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "sim/bytes.h"

namespace carvisk::sim {
namespace {

namespace off = header_offset;

// Cuts text at the field size and adds no terminator; bytes after a shorter text keep what they
// held.
void PutText(std::uint8_t* p, const std::string& text, std::size_t size) {
    std::copy_n(text.begin(), std::min(text.size(), size), p);
}

std::vector<std::uint8_t> U16Table(const std::vector<std::uint16_t>& values) {
    // Rounds up to whole sectors: 300 values take 600 bytes, so 2 sectors with 424 zero bytes at
    // the end. No values give no sectors.
    const std::size_t sectors = (values.size() * 2 + 511) / 512;
    std::vector<std::uint8_t> out(sectors * 512, 0);
    for (std::size_t j = 0; j < values.size(); ++j) PutBe16(&out[2 * j], values[j]);
    return out;
}

// Read counts as index/value sector pairs followed by `grcSectors` remainder sectors.
std::vector<std::uint8_t> GlobalReadCountDetail(const std::vector<std::uint32_t>& counts, std::uint32_t grcSectors) {
    // At most 65535 entries means the highest index is 0xFFFE, which leaves 0xFFFF free to mark
    // unused slots.
    if (counts.size() > 0xFFFF) throw std::invalid_argument("global read count layout needs 16-bit indices");
    std::vector<std::uint32_t> known;
    for (std::uint32_t j = 0; j < counts.size(); ++j) {
        if (counts[j] != kUnknownReadCount) known.push_back(j);
    }
    // A sector holds 256 two-byte slots, so 300 known counts need 2 pairs, the second with 44 used
    // slots and 212 fillers.
    const std::size_t pairs = (known.size() + 255) / 256;
    std::vector<std::uint8_t> out((2 * pairs + grcSectors) * 512, 0);
    for (std::size_t p = 0; p < pairs; ++p) {
        std::uint8_t* index = &out[(2 * p) * 512];
        std::uint8_t* value = index + 512;
        for (std::size_t k = 0; k < 256; ++k) {
            const std::size_t at = p * 256 + k;
            if (at < known.size()) {
                const std::uint32_t j = known[at];
                PutBe16(index + 2 * k, static_cast<std::uint16_t>(j));
                // A count is split by 255: 1000 is sent as quotient 3 here and remainder 235 in
                // the remainder sectors. The cap at 0xFFFE keeps a huge count apart from the
                // 0xFFFF filler.
                PutBe16(value + 2 * k, static_cast<std::uint16_t>(std::min<std::uint32_t>(counts[j] / 255, 0xFFFE)));
            } else {
                PutBe16(index + 2 * k, 0xFFFF);
                PutBe16(value + 2 * k, 0xFFFF);
            }
        }
    }
    // Remainder byte r serves every entry l with l mod M = r; it carries the first such entry's.
    std::uint8_t* rem = out.data() + 2 * pairs * 512;
    const std::size_t m = std::size_t{grcSectors} * 512;
    if (m != 0) {
        std::memset(rem, 0xFF, m);
        // With one remainder sector, entry 600 shares byte 88 with entry 88, and only entry 88 is
        // written. A remainder is at most 254, so 0xFF still means unknown.
        for (std::size_t l = 0; l < counts.size() && l < m; ++l) {
            if (counts[l] != kUnknownReadCount) rem[l] = static_cast<std::uint8_t>(counts[l] % 255);
        }
    }
    return out;
}

}  // namespace

// Fields not set here stay zero. A finished answer from BuildKindAnswer carries 0 in the busy
// field, which is how busyValue can set this header apart.
Sector BuildBusyHeader(int kind, std::uint8_t headerVersion, bool signature, std::uint8_t busyValue) {
    Sector s{};
    if (signature) {
        s[0] = 'S';
        s[1] = 'I';
        s[2] = '0';
    }
    s[off::kInfoType] = static_cast<std::uint8_t>(kind);
    s[off::kPrepareBusy] = busyValue;
    s[off::kHeaderVersion] = headerVersion;
    return s;
}

KindAnswer BuildKindAnswer(int kind, const CardProfile& profile, const CardRegisters& registers,
                           const WearTables& allTables) {
    const HeaderValues& h = profile.header;
    TableGeometry g = profile.geometry;
    // The geometry is a copy because this figure depends on the kind. It is set before
    // TableEntryCount so that the entry count is taken from the adjusted geometry.
    g.totalVBCountWithHash = g.WithHash(kind);
    // A kind that announces fewer entries than the tables hold sends the first ones.
    WearTables tables = allTables;
    const std::uint32_t entries = TableEntryCount(g);
    // Resizing both cuts and pads, with padding that reads as unknown or not bad. It also gives
    // the three tables equal length, which the loop over eraseRaw needs when it indexes
    // runtimeBad.
    tables.eraseRaw.resize(entries, 0xFFFE);
    tables.readCounts.resize(entries, kUnknownReadCount);
    tables.runtimeBad.resize(entries, 0);
    KindAnswer a;

    std::uint32_t grc = 0;
    switch (kind) {
        case 1:
            a.detail = U16Table(tables.eraseRaw);
            break;
        case 2:
            if (g.globalReadCount) {
                const std::size_t n = tables.readCounts.size();
                // Without a configured size, each entry gets its own remainder byte, rounded up to
                // sectors: 1000 entries need 2. The cap of 255 fits the header's one-byte field.
                grc = g.grcSectors != 0 ? g.grcSectors
                                        : static_cast<std::uint32_t>(std::min<std::size_t>((n + 511) / 512, 255));
                a.detail = GlobalReadCountDetail(tables.readCounts, grc);
            } else {
                std::vector<std::uint16_t> raw(tables.readCounts.size());
                for (std::size_t j = 0; j < raw.size(); ++j) {
                    // This layout marks unknown with 0xFFFE, so known quotients stop at 0xFFFD.
                    // The remainder is not sent: 1000 becomes just 3.
                    raw[j] =
                        tables.readCounts[j] == kUnknownReadCount
                            ? 0xFFFE
                            : static_cast<std::uint16_t>(std::min<std::uint32_t>(tables.readCounts[j] / 255, 0xFFFD));
                }
                a.detail = U16Table(raw);
            }
            break;
        case 3:
            a.detail = U16Table(tables.runtimeBad);
            break;
        default:
            break;
    }
    // Remainder sectors are announced in their own header field and are left out here: 2 pairs
    // plus 2 remainder sectors give a transfer count of 4.
    std::uint32_t transfer = a.DetailSectors() - grc;
    if (profile.faults.transferCountTooSmall && transfer > 0) {
        --transfer;
        // After the decrement, transfer is the index of the last table sector. Removing that one
        // leaves the remainder sectors behind it intact, and the count still matches what is sent.
        a.detail.erase(a.detail.begin() + static_cast<std::ptrdiff_t>(transfer) * 512,
                       a.detail.begin() + static_cast<std::ptrdiff_t>(transfer + 1) * 512);
    }
    // 0xFFFF in the wide count field is what a legacy header carries, so a real count must stay
    // below it. Legacy headers have only one byte for the count.
    if (transfer >= 0xFFFF || (h.legacyTransferCount && transfer > 0xFF)) {
        throw std::invalid_argument("detail table too long for the header's transfer count");
    }

    std::uint64_t eraseSum = 0;
    std::uint32_t minErase = 0xFFFFFFFFu, maxErase = 0, laterBad = 0;
    for (std::size_t j = 0; j < tables.eraseRaw.size(); ++j) {
        // Counted before the skip below, so a bad block is included even when its erase count is
        // unknown.
        if (tables.runtimeBad[j] != 0) ++laterBad;
        if (tables.eraseRaw[j] == 0xFFFE) continue;
        // Widened before adding: 65000 plus an offset of 1000 is 66000, which 16 bits cannot hold.
        const std::uint32_t e = tables.eraseRaw[j] + std::uint32_t{h.eraseCountOffset};
        eraseSum += e;
        minErase = std::min(minErase, e);
        maxErase = std::max(maxErase, e);
    }
    // With no known erase count the minimum is still the start value; it is reported as 0, like
    // the maximum.
    if (minErase == 0xFFFFFFFFu) minErase = 0;

    Sector& s = a.header;
    std::uint8_t* p = s.data();
    if (!profile.faults.noSignature) {
        p[0] = 'S';
        p[1] = 'I';
        p[2] = '0';
    }
    PutText(p + off::kHwVersion, h.hwVersion, 16);
    PutText(p + off::kFwVersion, h.fwVersion, 16);
    p[off::kFlashType] = h.flashType;
    std::memcpy(p + off::kFlashId, h.flashId.data(), 6);
    PutBe32(p + off::kFlashPECycle, h.flashPECycle);
    PutBe32(p + off::kTotalVBCountWithHash, g.totalVBCountWithHash);
    PutBe16(p + off::kInitialBadBlockCount, h.initialBadBlockCount);
    // A value set in the profile overrides the one derived from the tables, here and for the erase
    // total, minimum and maximum. Derived values saturate at their field's width instead of
    // wrapping.
    PutBe16(p + off::kLaterBadBlockCount,
            h.laterBadBlockCount.value_or(static_cast<std::uint16_t>(std::min<std::uint32_t>(laterBad, 0xFFFF))));
    PutBe16(p + off::kSpareBlockCount, h.spareBlockCount);
    p[off::kEccNumber] = h.eccNumber;
    PutBe32(p + off::kTotalEraseCount,
            h.totalEraseCount.value_or(static_cast<std::uint32_t>(std::min<std::uint64_t>(eraseSum, 0xFFFFFFFFu))));
    PutBe32(p + off::kAbnormalShutDownCount, h.abnormalShutDownCount);
    PutBe32(p + off::kPowerCycleCount, h.powerCycleCount);
    // For 300 sectors a non-legacy header shows 0xFF here and 300 in kTransferCnt4LS. A legacy one
    // has the true count here and 0xFFFF there.
    p[off::kTransferCnt] = h.legacyTransferCount ? static_cast<std::uint8_t>(transfer)
                                                 : static_cast<std::uint8_t>(std::min<std::uint32_t>(transfer, 0xFF));
    // The wrong kind is the next one modulo 4, so 1 is reported as 2 and 3 as 0, while the detail
    // still belongs to the requested kind.
    p[off::kInfoType] = static_cast<std::uint8_t>(profile.faults.wrongKind ? (kind + 1) % 4 : kind);
    p[off::kTotalCECount] = h.totalCECount;
    p[off::kPlanesPerVPage] = h.planesPerVPage;
    p[off::kPrepareBusy] = 0;
    PutBe16(p + off::kMpVersion, h.mpVersion[0]);
    PutBe16(p + off::kMpVersion + 2, h.mpVersion[1]);
    PutBe32(p + off::kTotalVBCountOfFlash, g.totalVBCountOfFlash);
    // This controller family stores its gap fields little-endian.
    if (h.hwVersion.find("KD4731") != std::string::npos) {
        PutLe16(p + off::kGapOffset, g.gapOffset);
        PutLe16(p + off::kGapNumber, g.gapNumber);
    } else {
        PutBe16(p + off::kGapOffset, g.gapOffset);
        PutBe16(p + off::kGapNumber, g.gapNumber);
    }
    PutBe32(p + off::kWriteCnt, h.writeCnt);
    PutBe16(p + off::kTempWriteCnt, h.tempWriteCnt);
    PutBe16(p + off::kReadCntVBNum, h.readCntVBNum);
    // Nonzero only for kind 2 in the global read count layout, since grc is set nowhere else.
    p[off::kXfrCntGrc] = static_cast<std::uint8_t>(grc);
    // Version 0 headers carry no card registers, so these three fields are left unwritten.
    if (h.headerVersion != 0) {
        std::memcpy(p + off::kCid, registers.cid.data(), 16);
        std::memcpy(p + off::kCsd, registers.csd.data(), 16);
        std::memcpy(p + off::kScr, registers.scr.data(), 8);
    }
    p[off::kWritableOnceFlag] = h.writableOnceFlag;
    p[off::kCmd42Lock] = h.cmd42Lock;
    p[off::kFirmwareLock] = h.firmwareLock;
    PutBe16(p + off::kTransferCnt4LS,
            h.legacyTransferCount ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>(transfer));
    PutBe16(p + off::kMinEraseCnt,
            h.minEraseCnt.value_or(static_cast<std::uint16_t>(std::min<std::uint32_t>(minErase, 0xFFFF))));
    PutBe16(p + off::kMaxEraseCnt,
            h.maxEraseCnt.value_or(static_cast<std::uint16_t>(std::min<std::uint32_t>(maxErase, 0xFFFF))));
    PutBe16(p + off::kEraseCountOffset, h.eraseCountOffset);
    PutText(p + off::kClientMark, h.clientMark, 356);
    p[off::kWpStatus] = h.wpStatus;
    p[off::kHeaderVersion] = h.headerVersion;
    return a;
}

}  // namespace carvisk::sim
