/*
 * Translates between the JSON record file and RawRecord, and wraps a bare block in a record.
 * Parsing goes from the cheapest check to the deepest: text size, JSON syntax, key names, then the
 * registers and blocks. The first failure ends it with a message and no record, so a caller never
 * sees a half-filled one. Writing uses the same keys and hex helpers, so the parser takes back
 * what was written as long as the record has a CID and no more than kMaxGenCmdBlocks blocks.
 */
#include "library/health/record_file.h"

#include <nlohmann/json.hpp>

#include "library/health/hex_text.h"

namespace carvisk::health {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFormatName = "carvisk-health-record";

// Reads a hex string member of `object` into `out`; false with `error` set when it is malformed.
template <std::size_t N>
bool ReadHexMember(const Json& object, const char* key, std::optional<std::array<std::uint8_t, N>>& out,
                   std::string& error) {
    const auto found = object.find(key);
    // An absent key is a success that leaves `out` empty; a caller that needs the member has to
    // test for it afterwards.
    if (found == object.end()) return true;
    std::array<std::uint8_t, N> bytes{};
    // The array's size fixes the text length: a 16-byte register needs 32 digits, a 512-byte block
    // 1024. Decoding goes into a local array, so `out` is untouched when the text is malformed.
    if (!found->is_string() || !DecodeHex(found->get_ref<const std::string&>(), bytes)) {
        error = std::string("\"") + key + "\" is not " + std::to_string(2 * N) + " hex digits";
        return false;
    }
    out = bytes;
    return true;
}

std::optional<GenCmdBlock> ReadBlock(const Json& entry, const std::string& where, std::string& error) {
    // Two members that include both names leave no room for a third. It also guarantees that
    // "data" is there, which the dereference of `data` at the end relies on.
    if (!entry.is_object() || entry.size() != 2 || !entry.contains("arg") || !entry.contains("data")) {
        error = where + " is not an object with exactly \"arg\" and \"data\"";
        return std::nullopt;
    }
    const Json& arg = entry["arg"];
    const std::optional<std::uint32_t> value =
        arg.is_string() ? ParseArgument(arg.get_ref<const std::string&>()) : std::nullopt;
    if (!value) {
        error = where + ": \"arg\" is not \"0x\" and up to 8 hex digits";
        return std::nullopt;
    }
    std::optional<DataBlock> data;
    if (!ReadHexMember(entry, "data", data, error)) {
        // Puts the block's position before the member's message, for example: gen_cmd[2]: "data"
        // is not 1024 hex digits.
        error = where + ": " + error;
        return std::nullopt;
    }
    return GenCmdBlock{*value, *data};
}

// Every key WriteRecordFile emits has to be listed here, or the parser refuses the library's own
// files.
bool KnownKey(const std::string& key) {
    static constexpr std::string_view kKeys[] = {"format", "version", "serial_masked", "cid",
                                                 "csd",    "ext_csd", "gen_cmd",       "write"};
    for (const std::string_view known : kKeys) {
        if (key == known) return true;
    }
    return false;
}

RecordParse Fail(std::string error) { return RecordParse{std::nullopt, std::move(error)}; }

nlohmann::ordered_json BlockJson(const GenCmdBlock& block) {
    return nlohmann::ordered_json{{"arg", FormatArgument(block.arg)}, {"data", EncodeHex(block.data)}};
}

}  // namespace

RecordParse ParseRecordFile(std::string_view text) {
    // Checked before the JSON parser sees the text, which bounds its work. A full record fits
    // easily: eight read blocks, the write block and the EXT_CSD take 10 * 1024 = 10240 hex digits
    // of the 65536 bytes allowed.
    if (text.size() > kMaxRecordFileSize) {
        return Fail("the record is larger than " + std::to_string(kMaxRecordFileSize) + " bytes");
    }
    // The last argument turns exceptions off: bad syntax comes back as a discarded value, tested
    // on the next line.
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    if (document.is_discarded()) return Fail("the record is not JSON");
    if (!document.is_object()) return Fail("the record is not a JSON object");
    for (const auto& [key, value] : document.items()) {
        if (!KnownKey(key)) return Fail("unknown key \"" + key + "\"");
    }
    // "format" and "version" may be left out, but when present they must match exactly.
    if (document.contains("format") && document["format"] != kFormatName) {
        return Fail("\"format\" is not \"" + std::string(kFormatName) + "\"");
    }
    if (document.contains("version") && document["version"] != kRecordFormatVersion) {
        return Fail("\"version\" is not " + std::to_string(kRecordFormatVersion));
    }
    RawRecord record;
    std::string error;
    if (!ReadHexMember(document, "cid", record.cid, error) || !ReadHexMember(document, "csd", record.csd, error) ||
        !ReadHexMember(document, "ext_csd", record.extCsd, error)) {
        return Fail(error);
    }
    // The CID is the one register a record file must hold; "csd", "ext_csd" and the blocks are
    // optional.
    if (!record.cid) return Fail("the record has no \"cid\"");
    if (document.contains("serial_masked")) {
        if (!document["serial_masked"].is_boolean()) return Fail("\"serial_masked\" is not true or false");
        record.serialMasked = document["serial_masked"].get<bool>();
    }
    if (document.contains("gen_cmd")) {
        const Json& list = document["gen_cmd"];
        if (!list.is_array()) return Fail("\"gen_cmd\" is not a list");
        if (list.size() > kMaxGenCmdBlocks) {
            return Fail("\"gen_cmd\" holds more than " + std::to_string(kMaxGenCmdBlocks) + " blocks");
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::optional<GenCmdBlock> block = ReadBlock(list[i], "gen_cmd[" + std::to_string(i) + "]", error);
            if (!block) return Fail(error);
            record.genCmd.push_back(*block);
        }
    }
    if (document.contains("write")) {
        std::optional<GenCmdBlock> block = ReadBlock(document["write"], "\"write\"", error);
        if (!block) return Fail(error);
        record.write = *block;
    }
    return RecordParse{std::move(record), {}};
}

std::string WriteRecordFile(const RawRecord& record) {
    // Keys in the order a reader looks for them; nlohmann's ordered_json keeps insertion order.
    nlohmann::ordered_json document;
    document["format"] = kFormatName;
    document["version"] = kRecordFormatVersion;
    document["serial_masked"] = record.serialMasked;
    if (record.cid) document["cid"] = EncodeHex(*record.cid);
    if (record.csd) document["csd"] = EncodeHex(*record.csd);
    if (record.extCsd) document["ext_csd"] = EncodeHex(*record.extCsd);
    // Created as an array first, so a record without blocks is written with an empty list and not
    // with null.
    document["gen_cmd"] = nlohmann::ordered_json::array();
    for (const GenCmdBlock& block : record.genCmd) document["gen_cmd"].push_back(BlockJson(block));
    if (record.write) document["write"] = BlockJson(*record.write);
    return document.dump(2) + "\n";
}

RecordParse RecordFromBareBlock(std::span<const std::uint8_t> block, std::uint32_t arg, std::string_view cidHex) {
    if (block.size() != kDataBlockSize) {
        return Fail("a bare block is " + std::to_string(kDataBlockSize) + " bytes, this one " +
                    std::to_string(block.size()));
    }
    RegisterBytes cid{};
    if (!DecodeHex(cidHex, cid)) return Fail("the CID is not 32 hex digits");
    RawRecord record;
    record.cid = cid;
    GenCmdBlock& read = record.genCmd.emplace_back();
    read.arg = arg;
    // Fits exactly, because the size was compared with kDataBlockSize at the top.
    std::copy(block.begin(), block.end(), read.data.begin());
    return RecordParse{std::move(record), {}};
}

}  // namespace carvisk::health
