/*
 * Decodes one GEN_CMD block in stages: blank blocks are turned away, a family is chosen, its table
 * is decoded, and the values are compared with one another. One-step families are found by
 * argument and signature, with the CID able to veto the choice; two-step families are found by the
 * CID alone. Each stage reports failure as text, and an empty problem at the end means that all of
 * them passed.
 */
#include "library/health/gen_cmd_decoder.h"

#include <algorithm>
#include <cstdio>

#include "library/health/card_identity.h"

namespace carvisk::health {
namespace {

std::string Hex32(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string Hex8(std::uint8_t value) {
    char text[6];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    return text;
}

// A family with an empty ID list is never named.
bool Names(const Family& family, std::uint8_t manufacturerId) {
    return std::ranges::find(family.manufacturerIds, manufacturerId) != family.manufacturerIds.end();
}

// A family without signatures never matches, which is why two-step families need their own path.
bool Signs(const Family& family, const DataBlock& data) {
    return std::ranges::any_of(family.signatures, [&](std::string_view signature) {
        return std::equal(signature.begin(), signature.end(), data.begin(),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    });
}

// The family another entry of the catalogue gives this manufacturer ID, if any.
const Family* NamedBy(std::uint8_t manufacturerId) {
    for (const Family& family : Families()) {
        if (Names(family, manufacturerId)) return &family;
    }
    return nullptr;
}

// These blocks carry no signature, so nothing in the data can confirm the family and a missing CID
// is a failure here.
const Family* ChooseTwoStep(const RawRecord& record, std::string& why) {
    // A record without a write step is accepted; only a recorded step with another argument is
    // refused.
    if (record.write && record.write->arg != kTwoStepWriteArg) {
        why = "the write step's argument " + Hex32(record.write->arg) + " is not " + Hex32(kTwoStepWriteArg);
        return nullptr;
    }
    if (!record.cid) {
        why = "a two-step block needs the card's CID to name its family";
        return nullptr;
    }
    const std::uint8_t id = ManufacturerId(*record.cid);
    for (const Family& family : Families()) {
        // An ID of a one-step family, such as 0x03, is passed over and ends in the error below.
        if (family.twoStep && Names(family, id)) return &family;
    }
    why = "the CID's manufacturer ID " + Hex8(id) + " names no two-step family";
    return nullptr;
}

// Checks across fields: the erase counts in order, and block counts within the card.
std::string CheckConsistency(const HealthReading& reading, const RawRecord& record) {
    const auto& min = reading.eraseCountMin;
    const auto& avg = reading.eraseCountAverage;
    const auto& max = reading.eraseCountMax;
    // Families fill different subsets, so only pairs that are both present are compared. The min
    // and max pair matters when there is no average.
    if ((min && avg && *min > *avg) || (avg && max && *avg > *max) || (min && max && *min > *max)) {
        return "the erase counts are not in order (min <= average <= max)";
    }
    // The total sums the counts of all blocks, so it cannot be less than one block's: a maximum of
    // 900 with a total of 500 points to a wrong layout.
    if (max && reading.eraseCountTotal && *reading.eraseCountTotal < *max) {
        return "the total erase count is below the largest one";
    }
    const std::optional<std::uint64_t> sectors = record.csd ? SdCardSectors(*record.csd) : std::nullopt;
    if (sectors) {
        const std::pair<const char*, std::optional<std::uint64_t>> counts[] = {
            {"spare blocks", reading.spareBlocks},
            {"initial bad blocks", reading.initialBadBlocks},
            {"later bad blocks", reading.laterBadBlocks},
        };
        for (const auto& [name, count] : counts) {
            // A loose upper bound, as an erase block spans many sectors; it catches misread
            // fields, not small errors.
            if (count && *count > *sectors) {
                return std::string("more ") + name + " than the card has sectors";
            }
        }
    }
    return {};
}

}  // namespace

const Family* ChooseFamily(const RawRecord& record, const GenCmdBlock& block, std::string& why) {
    if (block.arg == kTwoStepReadArg) return ChooseTwoStep(record, why);
    const Family* chosen = nullptr;
    for (const Family& family : Families()) {
        if (!family.twoStep && family.readArg == block.arg && Signs(family, block.data)) {
            chosen = &family;
            break;
        }
    }
    if (!chosen) {
        why = "unknown signature " + Hex8(block.data[0]) + " " + Hex8(block.data[1]) + " for argument " +
              Hex32(block.arg);
        return nullptr;
    }
    if (record.cid) {
        const std::uint8_t id = ManufacturerId(*record.cid);
        const Family* named = NamedBy(id);
        // Only a contradiction refuses the block. An ID that no family lists leaves the
        // signature's choice standing.
        if (named && !Names(*chosen, id)) {
            why = "the CID's manufacturer ID " + Hex8(id) + " names " + std::string(named->name) +
                  ", the block is signed as " + std::string(chosen->name);
            return nullptr;
        }
    }
    return chosen;
}

BlockDecoding DecodeGenCmdBlock(const RawRecord& record, const GenCmdBlock& block) {
    BlockDecoding result;
    const auto& data = block.data;
    if (std::ranges::all_of(data, [](std::uint8_t b) { return b == 0xFF; })) {
        result.problem = "the block is all 0xFF";
        return result;
    }
    // Needed above all for two-step families: with no signature to fail, a block of zeros would
    // pass every range and order check and look like an unused card.
    if (std::ranges::all_of(data, [](std::uint8_t b) { return b == 0x00; })) {
        result.problem = "the block is all zero";
        return result;
    }
    // The reason is written only when no family is found, so the problem stays empty on success.
    result.family = ChooseFamily(record, block, result.problem);
    if (!result.family) return result;
    result.reading.family = result.family->name;
    result.problem = DecodeFields(result.family->fields, data, result.reading);
    // Runs only after every field was decoded, since a failure leaves the reading partly filled.
    // The family stays set even when a problem is returned.
    if (result.problem.empty()) result.problem = CheckConsistency(result.reading, record);
    return result;
}

}  // namespace carvisk::health
