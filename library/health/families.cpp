/*
 * Describes each card family as constant data: a table of fields, the signatures and CID
 * manufacturer IDs that point to it, and one catalogue entry that ties these to a read argument.
 * The entries hold spans, so the arrays they view must stay at namespace scope and outlive every
 * user of the catalogue. A compile-time check walks all tables and stops the build when a field
 * would reach past the block, which lets the field decoder index without bounds checks. At run
 * time callers only walk the catalogue or look an entry up by name. Table order matters too:
 * fields are decoded from top to bottom and the first implausible one ends the decoding.
 */
#include "library/health/families.h"

#include <array>

namespace carvisk::health {
namespace {

using enum Encoding;
using enum Common;

// SanDisk and WD industrial cards: byte 8 is the share of the rated written bytes used so far, in
// 1 % steps. The card may go past 100 % (it may then turn read-only on its next write); far past
// that the byte is no wear level.
constexpr std::array kSanDiskFields{
    TextAt("manufacture_date", 2, 6),
    NumberAt("life_used", 8, 1, BigEndian, "%", 150, LifeUsedPercent),
    NumberAt("feature_revision", 11, 1, BigEndian, "", kMax8),
    NumberAt("generation", 14, 1, BigEndian, "", kMax8),
    NumberAt("power_on_count", 23, 3, BigEndian, "", 16777215, PowerCycles),
    TextAt("product", 49, 32, Product),
};

// Longsys: every number little-endian.
constexpr std::array kLongsysFields{
    NumberAt("smart_version", 4, 4, LittleEndian, "", kMax32),
    NumberAt("smart_size", 12, 4, LittleEndian, "bytes", kMax32),
    NumberAt("original_bad_blocks", 16, 4, LittleEndian, "blocks", kMax32, InitialBadBlocks),
    NumberAt("increased_bad_blocks", 20, 4, LittleEndian, "blocks", kMax32, LaterBadBlocks),
    NumberAt("written_sectors", 24, 8, LittleEndian, "sectors", 18446744073709551615.0),
    NumberAt("replace_blocks_left", 32, 4, LittleEndian, "blocks", kMax32, SpareBlocks),
    NumberAt("degree_of_wear", 36, 4, LittleEndian, "cycles", kMax32, None, 0.001),
    NumberAt("sector_total", 40, 4, LittleEndian, "sectors", kMax32),
    NumberAt("life_remaining", 44, 4, LittleEndian, "%", 100, LifeRemainingPercent),
    NumberAt("remaining_writable", 48, 4, LittleEndian, "GB", kMax32),
    NumberAt("rated_cycles", 52, 4, LittleEndian, "cycles", kMax32),
    NumberAt("physical_written", 56, 4, LittleEndian, "GB", kMax32),
};

// Innodisk: every number big-endian, so bytes 28 to 31 holding 00 00 01 02 give 258 for
// spor_failures. No field here fills a common life percentage; spare_utilization stays under its
// own name, and a value above 100 there rejects the whole block. The min, max, total and average
// erase counts fill the common values, so they are also compared with one another after decoding.
constexpr std::array kInnodiskFields{
    NumberAt("bus_width", 16, 1, BigEndian, "", kMax8),
    NumberAt("speed_class", 18, 1, BigEndian, "", kMax8),
    NumberAt("uhs_speed_grade", 19, 1, BigEndian, "", kMax8),
    NumberAt("total_spare_blocks", 24, 1, BigEndian, "blocks", kMax8, SpareBlocks),
    NumberAt("factory_bad_blocks", 25, 1, BigEndian, "blocks", kMax8, InitialBadBlocks),
    NumberAt("runtime_bad_blocks", 26, 1, BigEndian, "blocks", kMax8, LaterBadBlocks),
    NumberAt("spare_utilization", 27, 1, BigEndian, "%", 100),
    NumberAt("spor_failures", 28, 4, BigEndian, "", kMax32, AbnormalPowerLosses),
    NumberAt("min_erase_count", 32, 4, BigEndian, "cycles", kMax32, EraseCountMin),
    NumberAt("max_erase_count", 36, 4, BigEndian, "cycles", kMax32, EraseCountMax),
    NumberAt("total_erase_count", 40, 4, BigEndian, "cycles", kMax32, EraseCountTotal),
    NumberAt("average_erase_count", 44, 4, BigEndian, "cycles", kMax32, EraseCountAverage),
    TextAt("firmware", 53, 16, Firmware),
};

// ADATA: every number big-endian. The block has two sets of erase counts, but a reading has one
// place for each common value, and a second field with the same Common would overwrite the first.
// So the data area's counts fill the common ones, while the system area's counts and the SLC
// spares keep their own names. The bad block counts differ in width: two bytes for the factory
// ones, one byte for the grown ones. A life_remaining byte of 101 or more makes the decoder reject
// the block.
constexpr std::array kAdataFields{
    NumberAt("factory_bad_blocks", 24, 2, BigEndian, "blocks", kMax16, InitialBadBlocks),
    NumberAt("grown_bad_blocks", 26, 1, BigEndian, "blocks", kMax8, LaterBadBlocks),
    NumberAt("spare_slc_blocks", 27, 1, BigEndian, "blocks", kMax8),
    NumberAt("spare_blocks", 30, 2, BigEndian, "blocks", kMax16, SpareBlocks),
    NumberAt("data_min_erase_count", 32, 4, BigEndian, "cycles", kMax32, EraseCountMin),
    NumberAt("data_max_erase_count", 36, 4, BigEndian, "cycles", kMax32, EraseCountMax),
    NumberAt("data_total_erase_count", 40, 4, BigEndian, "cycles", kMax32, EraseCountTotal),
    NumberAt("data_average_erase_count", 44, 4, BigEndian, "cycles", kMax32, EraseCountAverage),
    NumberAt("system_min_erase_count", 48, 4, BigEndian, "cycles", kMax32),
    NumberAt("system_max_erase_count", 52, 4, BigEndian, "cycles", kMax32),
    NumberAt("system_total_erase_count", 56, 4, BigEndian, "cycles", kMax32),
    NumberAt("system_average_erase_count", 60, 4, BigEndian, "cycles", kMax32),
    NumberAt("raw_capacity", 64, 4, BigEndian, "MB", kMax32),
    NumberAt("rated_cycles", 68, 2, BigEndian, "cycles", kMax16),
    NumberAt("life_remaining", 70, 1, BigEndian, "%", 100, LifeRemainingPercent),
    NumberAt("power_cycles", 76, 4, BigEndian, "", kMax32, PowerCycles),
    BytesAt("flash_id", 80, 7),
    TextAt("controller", 88, 6),
    NumberAt("tlc_read_reclaims", 96, 2, BigEndian, "", kMax16),
    NumberAt("slc_read_reclaims", 98, 2, BigEndian, "", kMax16),
    NumberAt("firmware_block_refreshes", 100, 2, BigEndian, "", kMax16),
    NumberAt("tlc_read_threshold", 104, 4, BigEndian, "", kMax32),
    NumberAt("slc_read_threshold", 108, 4, BigEndian, "", kMax32),
    TextAt("firmware", 128, 6, Firmware),
    NumberAt("tlc_refreshes", 136, 4, BigEndian, "", kMax32),
    NumberAt("slc_refreshes", 140, 4, BigEndian, "", kMax32),
};

// Transcend: big-endian, as the vendor's own reader has it. Byte 70 is the card life left; the
// rated cycles are kept in hundreds.
constexpr std::array kTranscendFields{
    TextAt("card_marker", 0, 16),
    NumberAt("bus_width", 16, 1, BigEndian, "", kMax8),
    NumberAt("secured_mode", 17, 1, BigEndian, "", 1),
    NumberAt("speed_class", 18, 1, BigEndian, "", kMax8),
    NumberAt("uhs_speed_grade", 19, 1, BigEndian, "", kMax8),
    NumberAt("new_bad_blocks", 26, 1, BigEndian, "blocks", kMax8, LaterBadBlocks),
    NumberAt("spare_blocks", 30, 2, BigEndian, "blocks", kMax16, SpareBlocks),
    NumberAt("min_erase_count", 32, 4, BigEndian, "cycles", kMax32, EraseCountMin),
    NumberAt("max_erase_count", 36, 4, BigEndian, "cycles", kMax32, EraseCountMax),
    NumberAt("total_erase_count", 40, 4, BigEndian, "cycles", kMax32, EraseCountTotal),
    NumberAt("average_erase_count", 44, 4, BigEndian, "cycles", kMax32, EraseCountAverage),
    NumberAt("rated_cycles", 68, 2, BigEndian, "cycles", kMax16 * 100, None, 100),
    NumberAt("life_remaining", 70, 1, BigEndian, "%", 100, LifeRemainingPercent),
    NumberAt("speed_mode", 71, 1, BigEndian, "", kMax8),
    NumberAt("write_crc_errors", 72, 4, BigEndian, "", kMax32),
    NumberAt("power_cycles", 76, 4, BigEndian, "", kMax32, PowerCycles),
    BytesAt("flash_id", 80, 6),
    TextAt("controller", 88, 8),
    TextAt("firmware", 128, 6, Firmware),
};

// Micron: the user (TLC) area's utilization is the share of its life used.
constexpr std::array kMicronFields{
    NumberAt("utilization_step", 7, 1, BigEndian, "%", 100),
    NumberAt("tlc_utilization", 8, 1, BigEndian, "%", 100, LifeUsedPercent),
    NumberAt("slc_utilization", 9, 1, BigEndian, "%", 100),
};

// Swissbit: the user area's counts are the common ones, the system area's its own.
constexpr std::array kSwissbitFields{
    TextAt("firmware", 32, 16, Firmware),
    NumberAt("user_rated_cycles", 48, 4, BigEndian, "cycles", kMax32),
    NumberAt("user_max_erase_count", 52, 4, BigEndian, "cycles", kMax32, EraseCountMax),
    NumberAt("user_total_erase_count", 56, 4, BigEndian, "cycles", kMax32, EraseCountTotal),
    NumberAt("user_average_erase_count", 60, 4, BigEndian, "cycles", kMax32, EraseCountAverage),
    NumberAt("system_max_erase_count", 68, 4, BigEndian, "cycles", kMax32),
    NumberAt("system_total_erase_count", 72, 4, BigEndian, "cycles", kMax32),
    NumberAt("system_average_erase_count", 76, 4, BigEndian, "cycles", kMax32),
    NumberAt("life_remaining", 80, 1, BigEndian, "%", 100, LifeRemainingPercent),
    NumberAt("speed_mode", 86, 1, BigEndian, "", kMax8),
    NumberAt("bus_width", 87, 1, BigEndian, "", kMax8),
    NumberAt("user_spare_blocks", 88, 4, BigEndian, "blocks", kMax32, SpareBlocks),
    NumberAt("system_spare_blocks", 92, 4, BigEndian, "blocks", kMax32),
    NumberAt("user_runtime_bad_blocks", 96, 4, BigEndian, "blocks", kMax32, LaterBadBlocks),
    NumberAt("system_runtime_bad_blocks", 100, 4, BigEndian, "blocks", kMax32),
    NumberAt("user_refreshes", 104, 4, BigEndian, "", kMax32),
    NumberAt("system_refreshes", 108, 4, BigEndian, "", kMax32),
    NumberAt("interface_crc_errors", 112, 4, BigEndian, "", kMax32),
    NumberAt("power_cycles", 116, 4, BigEndian, "", kMax32, PowerCycles),
};

// The two-step families share one controller's layout: bad blocks per die summed, percentages in
// 1/100 steps, the erase counts' 32-bit values split into a low and a high half.
constexpr std::array kTwoStepFields{
    BytesAt("flash_id", 0, 9),
    BytesAt("ic_version", 9, 2),
    BytesAt("firmware", 11, 2, DottedBytes, Firmware),
    NumberAt("ce_count", 14, 1, BigEndian, "", kMax8),
    NumberAt("spare_blocks", 16, 2, BigEndian, "blocks", kMax16, SpareBlocks),
    NumberAt("initial_bad_blocks", 32, 32, ByteSum, "blocks", 32 * kMax8, InitialBadBlocks),
    NumberAt("good_block_rate", 64, 2, BigEndian, "%", 100, None, 0.01),
    NumberAt("total_erase_count", 80, 4, BigEndian, "cycles", kMax32, EraseCountTotal),
    NumberAt("life_remaining", 96, 2, BigEndian, "%", 100, LifeRemainingPercent, 0.01),
    SplitAt("average_erase_count", 98, 104, EraseCountAverage),
    SplitAt("min_erase_count", 100, 106, EraseCountMin),
    SplitAt("max_erase_count", 102, 108, EraseCountMax),
    NumberAt("power_up_count", 112, 4, BigEndian, "", kMax32, PowerCycles),
    NumberAt("abnormal_power_offs", 128, 2, BigEndian, "", kMax16, AbnormalPowerLosses),
    NumberAt("refreshes", 160, 2, BigEndian, "", kMax16),
    BytesAt("product_marker", 176, 8),
    NumberAt("later_bad_blocks", 184, 32, ByteSum, "blocks", 32 * kMax8, LaterBadBlocks),
};

// One match out of the list is enough, and the comparison starts at byte 0 of the block, so each
// entry must be the exact leading bytes.
constexpr std::array<std::string_view, 2> kSanDiskSignatures{"DS", "DW"};
// Hex escapes give the bytes directly. The view takes its length from the terminating NUL, so a
// signature with a zero byte could not be written this way: it would be cut short there and match
// too many blocks.
constexpr std::array<std::string_view, 1> kLongsysSignature{"\x70\x58"};
// Counts only together with the family's read argument: the same two bytes read with another
// argument do not select this family.
constexpr std::array<std::string_view, 1> kInnodiskSignature{"LX"};
// The second byte has to stay an escape. Written as the letter A it would be taken as one more hex
// digit of the first escape, and the signature would become a single byte.
constexpr std::array<std::string_view, 1> kAdataSignature{"\x09\x41"};
// Compared case-sensitively. These two bytes are also the start of the card_marker text field, so
// they appear again in the decoded reading.
constexpr std::array<std::string_view, 1> kTranscendSignature{"Tr"};
// With no manufacturer ID listed for this family, a CID can speak against this signature, when its
// ID belongs to another family, but cannot confirm it.
constexpr std::array<std::string_view, 1> kMicronSignature{"ME"};
// Case-sensitive as well: a block starting with "SW" is not taken for this family.
constexpr std::array<std::string_view, 1> kSwissbitSignature{"Sw"};

// CID manufacturer IDs are shared between makers and not published as one list: only IDs that the
// public lists give to one family alone are here (Transcend's 0x1B is also Samsung's). A family with
// none is chosen by its signature alone; a two-step family with none is never chosen, because its
// write step may go only to a card whose CID names it.
constexpr std::array<std::uint8_t, 1> kSanDiskIds{0x03};
// An ID listed here also works against other families: a block signed "Tr" from a card whose CID
// has 0x1D is refused, because the CID names ADATA.
constexpr std::array<std::uint8_t, 1> kAdataIds{0x1D};
// The list need not be complete. A "Tr" block from a card with ID 0x1B is still accepted, as no
// entry claims that ID. Adding a shared ID would instead turn away correctly signed blocks of the
// other makers that use it.
constexpr std::array<std::uint8_t, 3> kTranscendIds{0x1C, 0x1E, 0x74};
// The only IDs that lead to a two-step family at present; without them no two-step block would be
// decoded, since such blocks have no signature to fall back on.
constexpr std::array<std::uint8_t, 2> kKingstonIds{0x1F, 0x41};

// Lookups take the first match, so two entries must not share both argument and signature, nor a
// manufacturer ID. SanDisk and Longsys use the same argument and are told apart by signature
// alone. The three two-step entries share argument and field table, and differ only in name and
// IDs; their empty signature lists keep them out of the signature search. The size of the array
// follows from the entries, so a new family needs only its line here and the arrays that line
// refers to.
constexpr std::array kFamilies{
    Family{"SanDisk", 0x00000001, false, kSanDiskSignatures, kSanDiskIds, kSanDiskFields},
    Family{"Longsys", 0x00000001, false, kLongsysSignature, {}, kLongsysFields},
    Family{"Innodisk", 0x110005FD, false, kInnodiskSignature, {}, kInnodiskFields},
    Family{"ADATA", 0x110005F1, false, kAdataSignature, kAdataIds, kAdataFields},
    Family{"Transcend", 0x110005F9, false, kTranscendSignature, kTranscendIds, kTranscendFields},
    Family{"Micron", 0x110005FB, false, kMicronSignature, {}, kMicronFields},
    Family{"Swissbit", 0x53420001, false, kSwissbitSignature, {}, kSwissbitFields},
    Family{"Kingston", kTwoStepReadArg, true, {}, kKingstonIds, kTwoStepFields},
    Family{"Apacer", kTwoStepReadArg, true, {}, {}, kTwoStepFields},
    Family{"GoodRam", kTwoStepReadArg, true, {}, {}, kTwoStepFields},
};

// Every field lies inside the block.
constexpr bool FieldsFit() {
    // Walks the catalogue rather than the single tables, so a table is checked only once an entry
    // refers to it.
    for (const Family& family : kFamilies) {
        for (const FieldSpec& field : family.fields) {
            // Both sums are exclusive ends, so a field may finish on the last byte: offset 510
            // with width 2 gives 512 and fits, offset 511 gives 513 and does not. The second test
            // covers the high half of a split number, which is two bytes long. Other encodings
            // leave highOffset at 0, and 0 + 2 passes.
            if (std::size_t{field.offset} + field.width > kBlockSize ||
                std::size_t{field.highOffset} + 2 > kBlockSize) {
                return false;
            }
        }
    }
    return true;
}
// The readers in the field decoder index the block straight from offset and width, so a mistyped
// entry has to fail here or it would read past the end. This proves only that fields fit, not that
// they are at the right place or do not overlap.
static_assert(FieldsFit());

}  // namespace

// The view and pointers to its elements stay valid for the whole run, because the catalogue has
// static storage. Callers may therefore keep a Family pointer without owning anything.
std::span<const Family> Families() { return kFamilies; }

// Exact, case-sensitive comparison: "Kingston" is found, "kingston" is not.
const Family* FindFamily(std::string_view name) {
    // Bound by reference on purpose: the address handed back must be that of the catalogue entry,
    // and the address of a loop copy would dangle after the return.
    for (const Family& family : kFamilies) {
        if (family.name == name) return &family;
    }
    // An empty name ends up here too, as no entry has one.
    return nullptr;
}

}  // namespace carvisk::health
