/*
 * Decodes eMMC wear from either the kernel's sysfs texts or a raw EXT_CSD block. Each entry point
 * first rejects input it cannot use, then hands three bytes to FromLifeBytes, so both sources
 * share the same range checks and wording. Failures come back as a status and a problem text, not
 * as exceptions.
 */
#include "library/health/emmc_life.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "library/health/card_identity.h"

namespace carvisk::health {
namespace {

constexpr std::uint8_t kPastRatedLife = 0x0B;

// Each step covers ten percent: 1 gives "0-10 %" and 0x0A gives "90-100 %". Values above 0x0B must
// be refused by the caller.
std::string EstimateText(std::uint8_t estimate) {
    if (estimate == 0) return "not defined";
    if (estimate == kPastRatedLife) return "past its rated life";
    const int from = (estimate - 1) * 10;
    return std::to_string(from) + "-" + std::to_string(from + 10) + " %";
}

EmmcLife FromLifeBytes(std::uint8_t preEol, std::uint8_t a, std::uint8_t b, const std::optional<RegisterBytes>& cid,
                       const char* where) {
    EmmcLife life;
    // This check also keeps preEol within the four entries of kPreEolTexts below.
    if (preEol > 3 || a > kPastRatedLife || b > kPastRatedLife) {
        life.status = EmmcLifeStatus::NotUnderstood;
        life.problem = std::string(where) + " hold values no eMMC defines";
        return life;
    }
    // All three at zero means no information, so the status keeps its default and no reading is
    // filled in.
    if (preEol == 0 && a == 0 && b == 0) {
        life.problem = "the eMMC defines none of its life time estimates";
        return life;
    }
    life.status = EmmcLifeStatus::Understood;
    HealthReading& reading = life.reading;
    reading.family = "eMMC";
    // Takes the upper end of the worse estimate: 3 and 5 give 50, and 0x0B gives 110. With both at
    // zero the percentage stays unset, even if pre_eol has a value.
    if (a != 0 || b != 0) reading.lifeUsedPercent = 10.0 * std::max(a, b);
    static constexpr const char* kPreEolTexts[] = {"not defined", "normal", "warning", "urgent"};
    reading.familyFields.push_back({"pre_eol", std::string(kPreEolTexts[preEol]), ""});
    reading.familyFields.push_back({"life_time_estimate_a", EstimateText(a), ""});
    reading.familyFields.push_back({"life_time_estimate_b", EstimateText(b), ""});
    if (cid) reading.product = ProductName(*cid, true);
    return life;
}

// "0x" and one or two hex digits, as the kernel prints a byte; advances `text` past it.
std::optional<std::uint8_t> SysfsByte(std::string_view& text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    unsigned value = 0;
    std::size_t i = 2;
    // Stops after two digits, so the value fits a byte. In "0x123" the "3" stays in `text`, and
    // the caller rejects the leftover.
    for (; i < text.size() && i < 4 && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // Digits sort before letters in ASCII, so one comparison picks the branch: 'b' gives 11.
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // "0x" without a hex digit after it is no number.
    if (i == 2) return std::nullopt;
    text.remove_prefix(i);
    return static_cast<std::uint8_t>(value);
}

}  // namespace

EmmcLife DecodeEmmcSysfsLife(std::string_view lifeTime, std::string_view preEolInfo,
                             const std::optional<RegisterBytes>& cid) {
    const auto trimmed = [](std::string_view text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
        return text;
    };
    std::string_view life = trimmed(lifeTime);
    std::string_view eol = trimmed(preEolInfo);
    const std::optional<std::uint8_t> a = SysfsByte(life);
    // SysfsByte has moved `life` past the first number, so the separator must now be at its front.
    // Only one space is removed; a second one makes the next parse fail.
    const bool separated = !life.empty() && life.front() == ' ';
    if (separated) life.remove_prefix(1);
    const std::optional<std::uint8_t> b = separated ? SysfsByte(life) : std::nullopt;
    const std::optional<std::uint8_t> preEol = SysfsByte(eol);
    // Leftover characters count as a wrong form too. All three values are known to be present once
    // this test is passed.
    if (!a || !b || !preEol || !life.empty() || !eol.empty()) {
        EmmcLife unreadable;
        unreadable.status = EmmcLifeStatus::NotUnderstood;
        unreadable.problem = "sysfs life_time or pre_eol_info is not in the kernel's form (\"0x01 0x02\", \"0x01\")";
        return unreadable;
    }
    return FromLifeBytes(*preEol, *a, *b, cid, "sysfs life_time and pre_eol_info");
}

EmmcLife DecodeEmmcLife(const DataBlock& extCsd, const std::optional<RegisterBytes>& cid) {
    EmmcLife life;
    // Has to come before the revision test: 0xFF would pass there as a very high revision.
    if (std::ranges::all_of(extCsd, [](std::uint8_t b) { return b == 0xFF; })) {
        life.status = EmmcLifeStatus::NotUnderstood;
        life.problem = "the EXT_CSD is all 0xFF";
        return life;
    }
    // Without this test a blank block would be reported as revision 0, an old eMMC, instead of as
    // data not understood.
    if (std::ranges::all_of(extCsd, [](std::uint8_t b) { return b == 0x00; })) {
        life.status = EmmcLifeStatus::NotUnderstood;
        life.problem = "the EXT_CSD is all zero";
        return life;
    }
    const std::uint8_t revision = extCsd[kExtCsdRevision];
    // An older eMMC is a valid answer without estimates, so the status is not set to
    // NotUnderstood.
    if (revision < kFirstRevisionWithEstimates) {
        life.problem = "EXT_CSD revision " + std::to_string(revision) + " keeps no life time estimates";
        return life;
    }
    return FromLifeBytes(extCsd[kPreEolInfo], extCsd[kLifeTimeEstimateA], extCsd[kLifeTimeEstimateB], cid,
                         "the EXT_CSD's life bytes 267-269");
}

}  // namespace carvisk::health
