// Reads a world file. Unknown keys are refused, so a misspelt switch never silently does nothing.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "sim/world.h"

namespace carvisk::sim {
namespace {

// A world is a page of JSON; its card images are files of their own.
constexpr std::uintmax_t kMaxWorldFileBytes = 16u << 20;

using nlohmann::json;

// The text of `path`, a file the world names (`what`: "world file", "record"): only a regular file of
// a world's size is read, since a FIFO would hold the program and a device fill memory. Throws
// std::runtime_error naming what and where.
std::string ReadSmallFile(const std::string& path, const std::string& what) {
    // A folder opens as a stream on some systems and reads as nothing: say what it is instead.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw std::runtime_error(what + " " + path + ": is a folder");
    // A name that is not there is left to the opening below, which says so.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // With an error_code a failed status query does not throw. A name that is not there fails
    // exists() and falls through to the opening.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw std::runtime_error(what + " " + path + ": not a regular file");
    }
    // A file of exactly the limit still passes. When the size cannot be read, file_size returns
    // the largest uintmax_t, so such a file is refused here as well.
    if (std::filesystem::exists(status) && std::filesystem::file_size(path, error) > kMaxWorldFileBytes) {
        throw std::runtime_error(what + " " + path + ": larger than " + std::to_string(kMaxWorldFileBytes) + " bytes");
    }
    // Binary mode hands the parser the bytes as they are, without line-end translation on Windows.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // errno is copied at once, before building the message can overwrite it.
        const int reason = errno;
        throw std::runtime_error(what + " " + path + ": cannot be opened (" + std::generic_category().message(reason) +
                                 ")");
    }
    std::ostringstream text;
    // An empty file inserts nothing and sets failbit on the string stream, which does not throw;
    // str() then gives an empty string, and the JSON parser refuses that.
    text << file.rdbuf();
    return text.str();
}

// Gives its messages the "world file:" start that LoadWorldFile looks for when it adds the file
// name. Being noreturn, it can end a branch that leaves variables unset or returns no value, as in
// Wide and HexBytes.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("world file: " + where + ": " + what);
}

// Also proves that the value is an object, so callers can use contains and at afterwards. It
// refuses extra keys only; a missing key is left to the caller's default or its own check. A
// section written as null is refused too, since null is not an object.
void CheckKeys(const json& object, std::initializer_list<const char*> allowed, const std::string& where) {
    if (!object.is_object()) Fail(where, "must be an object");
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* key : allowed) known = known || it.key() == key;
        if (!known) Fail(where, "unknown key \"" + it.key() + "\"");
    }
}

// Reads an optional integer and checks it against the range of T, so no value is cut down
// silently. The fallback is returned unchecked. A present key must hold an integer: null, "5" and
// 5.0 are all refused.
template <typename T>
T Number(const json& object, const char* key, T fallback, const std::string& where) {
    if (!object.contains(key)) return fallback;
    const json& v = object.at(key);
    if (!v.is_number_integer()) Fail(where + "." + key, "must be an integer");
    // The parser stores integers without a minus sign as unsigned, so both halves of the 64-bit
    // range need their own path. Here the comparison is made in 64 unsigned bits: 256 for a
    // std::uint8_t exceeds 255 and fails, while a std::uint64_t may use its full range.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) Fail(where + "." + key, "out of range");
        return static_cast<T>(u);
    }
    const auto s = v.get<std::int64_t>();
    // Negative numbers arrive here. The minimum of an unsigned T is 0, so -1 fails for it but
    // passes for int. The second half covers a positive number stored as signed, and tests s > 0
    // first so that the cast to unsigned cannot turn a negative into a huge value.
    if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (s > 0 && static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        Fail(where + "." + key, "out of range");
    }
    return static_cast<T>(s);
}

// Only JSON true and false count; 0, 1 and "true" are refused rather than converted.
bool Flag(const json& object, const char* key, bool fallback, const std::string& where) {
    if (!object.contains(key)) return fallback;
    if (!object.at(key).is_boolean()) Fail(where + "." + key, "must be true or false");
    return object.at(key).get<bool>();
}

// A present null is refused as well, which is why LoadDrive tests a null fileSystem before it
// calls this.
std::string Text(const json& object, const char* key, const std::string& fallback, const std::string& where) {
    if (!object.contains(key)) return fallback;
    if (!object.at(key).is_string()) Fail(where + "." + key, "must be a string");
    return object.at(key).get<std::string>();
}

// UTF-8 to UTF-16 code units; the names of a world are plain text.
std::wstring Wide(const std::string& utf8, const std::string& where) {
    // The lead byte gives the first bits and the number of continuation bytes, and each of those
    // adds six bits. The bytes C3 A9 give 0x03, then (0x03 << 6) | 0x29 = 0xE9. The loop has no
    // step of its own: i moves on by the whole sequence at the end of the body.
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        std::size_t extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else
            Fail(where, "invalid UTF-8");
        // The length test comes first, so a sequence cut off by the end of the text is refused
        // without reading past it. Continuation bytes must have the form 10xxxxxx.
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80)
                Fail(where, "invalid UTF-8");
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF become a surrogate pair, even where wchar_t has 32 bits, so
            // lengths count the same units on each platform. U+1F600 leaves 0xF600, whose upper
            // ten bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

// The parser's own words without its "[json.exception.parse_error.101] " tag: they already say the
// line and column and what was expected. The bytes it quotes from the file ("last read: ...") may be
// anything: those outside printable ASCII are shown as \xNN, so the message stays one line of text.
std::string ParserReason(const json::exception& e) {
    const std::string what = e.what();
    const std::size_t tagEnd = what.find("] ");
    // rfind with position 0 only tests the start of the text, so a message without a leading tag
    // is kept whole even if a bracket follows later. The 2 skips the bracket and the space.
    const std::string reason = what.rfind('[', 0) == 0 && tagEnd != std::string::npos ? what.substr(tagEnd + 2) : what;
    std::string shown;
    for (const char c : reason) {
        // The cast keeps bytes from 0x80 up positive where char is signed; otherwise the shift
        // below would give a negative index into kHex. A newline, 0x0A, comes out as \x0A.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        }
    }
    return shown;
}

// Turns one parsed world into devices. Load walks the three lists, and the method for each object
// checks its keys, fills a settings struct over its defaults and moves that into the new device.
// The `where` handed down grows with the depth, as in drives[0].card.header, so each message can
// name its place. The first problem ends the load by an exception, and the partly filled world is
// dropped.
class Loader {
public:
    explicit Loader(std::string baseFolder) : base_(std::move(baseFolder)) {}

    std::shared_ptr<World> Load(const json& root) {
        CheckKeys(root, {"drives", "readers", "sdCards", "volumeLocksUnsupported", "comment"}, "world");
        // An empty object is far more likely a file written by mistake than a machine without drives,
        // which says so with an empty list.
        if (!root.contains("drives") && !root.contains("readers") && !root.contains("sdCards")) {
            // Thrown directly because there is no single place to name. The text must still start
            // with "world file:" for LoadWorldFile to add the path.
            throw std::runtime_error(
                "world file: names no \"drives\", \"readers\" or \"sdCards\" list; expected at least one of them");
        }
        auto world = std::make_shared<World>();
        world->volumeLocksUnsupported = Flag(root, "volumeLocksUnsupported", false, "world");
        if (root.contains("drives")) {
            // On a const json, operator[] requires that the key exists, so the contains test has
            // to stay in front.
            if (!root["drives"].is_array()) Fail("drives", "must be a list");
            for (std::size_t i = 0; i < root["drives"].size(); ++i) {
                world->drives.push_back(LoadDrive(root["drives"][i], "drives[" + std::to_string(i) + "]"));
                // FindDrive gives the first match, so after the push a repeated name finds the
                // earlier drive and the pointers differ. With "E:" loaded, a later "e:" is
                // therefore refused.
                if (world->FindDrive(world->drives.back()->Settings().name) != world->drives.back()) {
                    Fail("drives[" + std::to_string(i) + "]", "drive name used twice");
                }
            }
        }
        if (root.contains("readers")) {
            if (!root["readers"].is_array()) Fail("readers", "must be a list");
            for (std::size_t i = 0; i < root["readers"].size(); ++i) {
                world->readers.push_back(LoadReader(root["readers"][i], "readers[" + std::to_string(i) + "]"));
            }
        }
        if (root.contains("sdCards")) {
            if (!root["sdCards"].is_array()) Fail("sdCards", "must be a list");
            for (std::size_t i = 0; i < root["sdCards"].size(); ++i) {
                const std::string where = "sdCards[" + std::to_string(i) + "]";
                world->sdCards.push_back(LoadSdCard(root["sdCards"][i], where));
                // The same test as for drives, but FindSdCard compares exactly, so two devices
                // whose names differ only in case are both accepted.
                if (world->FindSdCard(world->sdCards.back()->Settings().device) != world->sdCards.back()) {
                    Fail(where, "device used twice");
                }
            }
        }
        return world;
    }

private:
    // Resolves a file name against the world's folder: base "worlds" and name "a.img" give a.img
    // inside worlds. An empty name must stay empty, since it stands for a name that was not given
    // and joining it would yield the folder itself.
    std::string Path(const std::string& name) const {
        if (name.empty()) return name;
        const std::filesystem::path p(name);
        if (p.is_absolute() || base_.empty()) return name;
        return (std::filesystem::path(base_) / p).string();
    }

    std::shared_ptr<SimDrive> LoadDrive(const json& d, const std::string& where) {
        // The order of the steps below matters: the sector size is checked against the cluster
        // size, the faults write into s before it is moved away, and the capacity and free space
        // depend on the card.
        CheckKeys(d,
                  {"name", "removable", "fileSystem", "label", "serialNumber", "readOnly", "capacity", "freeSpace",
                   "clusterSize", "bytesPerSector", "canOpen", "canLock", "canQuery", "faults", "latencyMs",
                   "commandLog", "card", "comment"},
                  where);
        DriveSettings s;
        s.name = Wide(Text(d, "name", "", where), where);
        // The length is tested first so that both characters exist when they are read. A missing
        // name arrives as empty text and is refused here too, which makes the key mandatory.
        if (s.name.size() != 2 || s.name[1] != L':' ||
            !((s.name[0] >= L'A' && s.name[0] <= L'Z') || (s.name[0] >= L'a' && s.name[0] <= L'z'))) {
            Fail(where + ".name", "must be a drive letter and a colon, like \"E:\"");
        }
        // Stored in upper case, so "e:" in the file becomes "E:" in the settings.
        if (s.name[0] >= L'a') s.name[0] = static_cast<wchar_t>(s.name[0] - L'a' + L'A');
        s.removable = Flag(d, "removable", true, where);
        // An explicit null leaves the file system name empty, while a missing key means FAT32.
        if (d.contains("fileSystem") && d["fileSystem"].is_null())
            s.fileSystem.clear();
        else
            s.fileSystem = Wide(Text(d, "fileSystem", "FAT32", where), where);
        s.label = Wide(Text(d, "label", "", where), where);
        s.serialNumber = Number<std::uint32_t>(d, "serialNumber", s.serialNumber, where);
        s.readOnly = Flag(d, "readOnly", false, where);
        s.clusterBytes = Number<std::uint32_t>(d, "clusterSize", 4096, where);
        // A power of two shares no bit with the number below it: 4096 & 4095 is 0, but 768 & 767
        // is 512. Zero would pass that test, so the lower bound is needed as well.
        if (s.clusterBytes < 512 || s.clusterBytes > (1u << 20) || (s.clusterBytes & (s.clusterBytes - 1)) != 0) {
            Fail(where + ".clusterSize", "must be a power of two from 512 to 1 MiB");
        }
        s.bytesPerSector = Number<std::uint32_t>(d, "bytesPerSector", 512, where);
        // Both sizes are powers of two, so a sector no larger than the cluster also divides it
        // evenly. A cluster of 1024 with sectors of 2048 is refused.
        if (s.bytesPerSector < 512 || s.bytesPerSector > 4096 || (s.bytesPerSector & (s.bytesPerSector - 1)) != 0 ||
            s.bytesPerSector > s.clusterBytes) {
            Fail(where + ".bytesPerSector", "must be 512, 1024, 2048 or 4096 and at most the cluster size");
        }
        s.canOpen = Flag(d, "canOpen", true, where);
        s.canLock = Flag(d, "canLock", true, where);
        s.canQuery = Flag(d, "canQuery", true, where);

        // The last two arguments select the drive's key list and let LoadFaults set the drive-only
        // switches in s. The latency stands beside "faults" in the file, not inside it, and so is
        // added afterwards.
        DeviceFaults faults = LoadFaults(d.value("faults", json::object()), where + ".faults", false, &s);
        faults.latencyMs = Number<std::uint32_t>(d, "latencyMs", 0, where);

        std::shared_ptr<CardEmulator> card;
        // Read before the card, because LoadCard takes it as the capacity of a card that names
        // none of its own. Zero stands for not given.
        const std::uint64_t capacity = Number<std::uint64_t>(d, "capacity", 0, where);
        if (d.contains("card") && !d["card"].is_null()) card = LoadCard(d["card"], where + ".card", capacity);
        const std::uint64_t cardBytes = card ? card->SectorCount() * 512 : 0;
        // An explicit capacity wins and may be smaller than the card. Without one the drive takes
        // the card's size, and with neither it has 0 bytes. Only a drive with a card is checked
        // against the card's size.
        s.capacityBytes = capacity != 0 ? capacity : cardBytes;
        if (card && s.capacityBytes > cardBytes) Fail(where + ".capacity", "larger than the card");
        // Half of the capacity is free unless the file says otherwise, so the capacity must be
        // settled first. Free space equal to the capacity is allowed.
        s.freeBytes = Number<std::uint64_t>(d, "freeSpace", s.capacityBytes / 2, where);
        if (s.freeBytes > s.capacityBytes) Fail(where + ".freeSpace", "larger than the capacity");
        return std::make_shared<SimDrive>(std::move(s), std::move(card), std::move(faults),
                                          Path(Text(d, "commandLog", "", where)));
    }

    // Hex text of exactly out.size() bytes.
    template <std::size_t N>
    static void HexBytes(const json& text, std::array<std::uint8_t, N>& out, const std::string& where) {
        // The type is tested first, because get on a value that is not a string would throw the
        // library's own exception without the place. The length must match exactly: a 16-byte
        // register needs 32 digits, with no prefix or spaces.
        if (!text.is_string() || text.get<std::string>().size() != 2 * N) {
            Fail(where, "must be " + std::to_string(2 * N) + " hex digits");
        }
        const std::string digits = text.get<std::string>();
        // The return type is spelled out because the last path ends in Fail and returns nothing.
        // Digits of either case are accepted.
        const auto value = [&](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            Fail(where, "must be hex digits");
        };
        for (std::size_t i = 0; i < N; ++i) {
            // The high digit comes first: "1b" gives 1 * 16 + 11 = 27.
            out[i] = static_cast<std::uint8_t>(value(digits[2 * i]) * 16 + value(digits[2 * i + 1]));
        }
    }

    static std::uint32_t Argument(const json& text, const std::string& where) {
        if (!text.is_string()) Fail(where, "must be \"0x\" and hex digits");
        const std::string a = text.get<std::string>();
        // These tests are stricter than std::stoul, which would also take a sign, leading spaces
        // or trailing text. At most eight digits means the value fits 32 bits, so the conversion
        // cannot overflow; "0x1f" gives 31.
        if (a.size() < 3 || a.size() > 10 || a.rfind("0x", 0) != 0 ||
            a.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
            Fail(where, "must be \"0x\" and one to eight hex digits");
        }
        return static_cast<std::uint32_t>(std::stoul(a.substr(2), nullptr, 16));
    }

    // A card in a built-in slot that answers from a raw record file.
    std::shared_ptr<SimSdCard> LoadSdCard(const json& c, const std::string& where) {
        // Two JSON objects are read here: `c` from the world names the device and its faults, and
        // the record file it points to holds the registers and blocks. Each has its own list of
        // allowed keys.
        CheckKeys(c, {"device", "record", "lifeTime", "preEolInfo", "faults", "comment"}, where);
        SdCardSettings s;
        s.device = Wide(Text(c, "device", "", where), where);
        if (s.device.empty()) Fail(where + ".device", "missing");
        const std::string recordPath = Path(Text(c, "record", "", where));
        if (recordPath.empty()) Fail(where + ".record", "missing");
        std::string text;
        try {
            text = ReadSmallFile(recordPath, "record");
        } catch (const std::runtime_error& e) {
            // ReadSmallFile knows the path but not the place in the world, so its message is
            // wrapped. This also gives it the "world file:" start that the other load errors have.
            Fail(where + ".record", e.what());
        }
        json record;
        try {
            record = json::parse(text);
        } catch (const json::exception& e) {
            // Caught here rather than in LoadWorldText, whose handler would report the error
            // without naming the record file.
            Fail(where + ".record", recordPath + ": not valid JSON: " + ParserReason(e));
        }
        const std::string rw = where + ".record";
        // The format, version and serial_masked keys are accepted so that a record carrying them
        // loads, but their values are not read here.
        CheckKeys(record, {"format", "version", "serial_masked", "cid", "csd", "ext_csd", "gen_cmd", "write"}, rw);
        // Shared by cid and csd. HexBytes fills all 16 bytes or throws, so nothing of the cid can
        // remain in the csd.
        std::array<std::uint8_t, 16> reg{};
        static constexpr char kHex[] = "0123456789abcdef";
        const auto hexText = [](const std::array<std::uint8_t, 16>& bytes) {
            std::string out;
            for (const std::uint8_t b : bytes) out += {kHex[b >> 4], kHex[b & 0xF]};
            return out;
        };
        if (!record.contains("cid")) Fail(rw + ".cid", "missing");
        HexBytes(record["cid"], reg, rw + ".cid");
        // Going from text to bytes and back proves the digits valid and brings them to lower case,
        // whatever case the record uses.
        s.cidHex = hexText(reg);
        // Unlike the cid, the csd may be absent; csdHex then keeps its default.
        if (record.contains("csd")) {
            HexBytes(record["csd"], reg, rw + ".csd");
            s.csdHex = hexText(reg);
        }
        // The presence of this block alone marks the card as MMC.
        if (record.contains("ext_csd")) {
            SdBlock block{};
            HexBytes(record["ext_csd"], block, rw + ".ext_csd");
            s.extCsd = block;
            s.isMmc = true;
        }
        if (record.contains("gen_cmd")) {
            if (!record["gen_cmd"].is_array()) Fail(rw + ".gen_cmd", "must be a list");
            for (const json& b : record["gen_cmd"]) {
                CheckKeys(b, {"arg", "data"}, rw + ".gen_cmd");
                SdBlock block{};
                // A missing "data" or "arg" becomes a null value, which HexBytes and Argument
                // refuse because it is not a string. Both are therefore mandatory. Blocks keep the
                // order of the record, and a repeated argument adds another entry instead of
                // replacing the first.
                HexBytes(b.value("data", json()), block, rw + ".gen_cmd.data");
                s.blocks.emplace_back(Argument(b.value("arg", json()), rw + ".gen_cmd.arg"), block);
            }
        }
        if (record.contains("write")) {
            CheckKeys(record["write"], {"arg", "data"}, rw + ".write");
            // Only the argument is taken from "write"; its "data" is an allowed key that is not
            // read.
            s.writeArg = Argument(record["write"].value("arg", json()), rw + ".write.arg");
        }
        s.lifeTime = Text(c, "lifeTime", "", where);
        s.preEolInfo = Text(c, "preEolInfo", "", where);
        // Without the key an empty object stands in, so each flag below reads as false and the
        // pause as 0.
        const json fj = c.value("faults", json::object());
        const std::string fw = where + ".faults";
        CheckKeys(fj, {"allOnes", "wrongSignature", "noAnswer", "busy", "refused", "twoStepPauseMicroseconds"}, fw);
        s.faults.allOnes = Flag(fj, "allOnes", false, fw);
        s.faults.wrongSignature = Flag(fj, "wrongSignature", false, fw);
        s.faults.noAnswer = Flag(fj, "noAnswer", false, fw);
        s.faults.busy = Flag(fj, "busy", false, fw);
        s.faults.refused = Flag(fj, "refused", false, fw);
        s.faults.twoStepPauseMicroseconds = Number<std::uint32_t>(fj, "twoStepPauseMicroseconds", 0, fw);
        return std::make_shared<SimSdCard>(std::move(s));
    }

    std::shared_ptr<SimReader> LoadReader(const json& r, const std::string& where) {
        CheckKeys(r,
                  {"devicePath", "card", "faults", "latencyMs", "commandLog", "driverVersion", "controllerType",
                   "systemClock", "vendorQuery", "comment"},
                  where);
        ReaderSettings s;
        s.devicePath = Wide(Text(r, "devicePath", "", where), where);
        if (s.devicePath.empty()) Fail(where + ".devicePath", "missing");
        // The settings' own values serve as fallbacks here, so the defaults are kept in one place,
        // the struct.
        s.driverVersion = Number<std::uint16_t>(r, "driverVersion", s.driverVersion, where);
        s.systemClock = Number<std::uint16_t>(r, "systemClock", s.systemClock, where);
        s.vendorQuery = Number<std::uint16_t>(r, "vendorQuery", s.vendorQuery, where);
        if (r.contains("controllerType")) s.controllerType = Bytes<4>(r["controllerType"], where + ".controllerType");
        // A reader passes no drive settings; LoadFaults does not touch that pointer when its
        // reader argument is true.
        DeviceFaults faults = LoadFaults(r.value("faults", json::object()), where + ".faults", true, nullptr);
        faults.latencyMs = Number<std::uint32_t>(r, "latencyMs", 0, where);
        std::shared_ptr<CardEmulator> card;
        // A reader has no capacity of its own to hand down, and 0 tells LoadCard so. A missing or
        // null card leaves the pointer empty.
        if (r.contains("card") && !r["card"].is_null()) card = LoadCard(r["card"], where + ".card", 0);
        return std::make_shared<SimReader>(std::move(s), std::move(card), std::move(faults),
                                           Path(Text(r, "commandLog", "", where)));
    }

    template <std::size_t N>
    std::array<std::uint8_t, N> Bytes(const json& list, const std::string& where) {
        // Takes a list of numbers, not hex text as HexBytes does, and the length must be exactly
        // N.
        if (!list.is_array() || list.size() != N) Fail(where, "must be a list of " + std::to_string(N) + " bytes");
        std::array<std::uint8_t, N> out{};
        for (std::size_t i = 0; i < N; ++i) {
            // The unsigned test keeps out negatives, fractions and strings before get runs, so a
            // bad element fails with its place in the message.
            if (!list[i].is_number_unsigned() || list[i].get<std::uint64_t>() > 0xFF) Fail(where, "bytes are 0 to 255");
            out[i] = static_cast<std::uint8_t>(list[i].get<std::uint64_t>());
        }
        return out;
    }

    // A missing key gives an empty set, and a number listed twice counts once. Zero is refused
    // because the first command has number 1, so an entry of 0 could never match.
    std::set<std::uint32_t> CommandSet(const json& f, const char* key, const std::string& where) {
        std::set<std::uint32_t> out;
        if (!f.contains(key)) return out;
        if (!f[key].is_array()) Fail(where + "." + key, "must be a list of command numbers");
        for (const json& k : f[key]) {
            if (!k.is_number_unsigned() || k.get<std::uint64_t>() == 0 || k.get<std::uint64_t>() > 0xFFFFFFFFu) {
                Fail(where + "." + key, "command numbers count from 1");
            }
            out.insert(static_cast<std::uint32_t>(k.get<std::uint64_t>()));
        }
        return out;
    }

    // Reads the faults shared by drives and readers, then those of one kind. `drive` must not be
    // null when `reader` is false, because the drive switches are written through it. Separate key
    // lists make a reader's fault such as identifyFailures an error on a drive, and deleteFails an
    // error on a reader.
    DeviceFaults LoadFaults(const json& f, const std::string& where, bool reader, DriveSettings* drive) {
        if (reader) {
            CheckKeys(f,
                      {"failCommands", "scsiStatusCommands", "scsiStatus", "shortTransferCommands",
                       "driverFailCommands", "identifyFailures"},
                      where);
        } else {
            CheckKeys(f,
                      {"failCommands", "scsiStatusCommands", "scsiStatus", "shortTransferCommands", "freeSpaceFails",
                       "clusterGeometryFails", "deleteFails"},
                      where);
        }
        DeviceFaults faults;
        if (f.contains("failCommands")) {
            if (!f["failCommands"].is_array()) Fail(where + ".failCommands", "must be a list");
            for (const json& entry : f["failCommands"]) {
                CommandFailure failure;
                std::uint32_t index = 0;
                // An entry is either a plain command number or an object with details, so 5 and
                // {"command": 5} name the same command. The plain form keeps the defaults of
                // CommandFailure; the object form uses detail code 3 unless it gives one.
                if (entry.is_object()) {
                    CheckKeys(entry, {"command", "detailCode", "sdCommand"}, where + ".failCommands");
                    index = Number<std::uint32_t>(entry, "command", 0, where + ".failCommands");
                    failure.detailCode = Number<std::uint8_t>(entry, "detailCode", 3, where + ".failCommands");
                    if (entry.contains("sdCommand")) {
                        failure.sdCommand = Number<std::uint8_t>(entry, "sdCommand", 0, where + ".failCommands");
                    }
                } else if (entry.is_number_unsigned() && entry.get<std::uint64_t>() <= 0xFFFFFFFFu) {
                    index = static_cast<std::uint32_t>(entry.get<std::uint64_t>());
                }
                // Catches more than a written 0: index is still 0 when the object has no "command"
                // or when the entry is neither form, such as a string or a negative number.
                if (index == 0) Fail(where + ".failCommands", "command numbers count from 1");
                // When a command number is listed twice, the later entry replaces the earlier one.
                faults.failCommands[index] = failure;
            }
        }
        faults.scsiStatusCommands = CommandSet(f, "scsiStatusCommands", where);
        faults.scsiStatus = Number<std::uint8_t>(f, "scsiStatus", 0x02, where);
        // Tested even when scsiStatusCommands is empty, so a status of 0 is refused whether or not
        // it would be used.
        if (faults.scsiStatus == 0) Fail(where + ".scsiStatus", "must not be 0 (GOOD)");
        faults.shortTransferCommands = CommandSet(f, "shortTransferCommands", where);
        if (reader) {
            faults.driverFailCommands = CommandSet(f, "driverFailCommands", where);
            faults.identifyFailures = Number<std::uint32_t>(f, "identifyFailures", 0, where);
        } else {
            drive->freeSpaceFails = Flag(f, "freeSpaceFails", false, where);
            drive->clusterGeometryFails = Flag(f, "clusterGeometryFails", false, where);
            drive->deleteFails = Flag(f, "deleteFails", false, where);
        }
        return faults;
    }

    Distribution LoadDistribution(const json& d, Distribution fallback, const std::string& where) {
        CheckKeys(d, {"distribution", "mean", "spread", "hotPercent"}, where);
        // Starts from the fallback and changes only what the object gives: {"mean": 50} keeps the
        // fallback's shape and spread.
        Distribution out = fallback;
        const std::string shape = Text(d, "distribution", "", where);
        if (shape == "uniform")
            out.shape = Distribution::Shape::Uniform;
        else if (shape == "normal")
            out.shape = Distribution::Shape::Normal;
        else if (shape == "hotcold")
            out.shape = Distribution::Shape::HotCold;
        else if (!shape.empty())
            Fail(where + ".distribution", "one of uniform, normal, hotcold");
        out.mean = Number<std::uint32_t>(d, "mean", out.mean, where);
        out.spread = Number<std::uint32_t>(d, "spread", out.spread, where);
        out.hotPercent = Number<std::uint32_t>(d, "hotPercent", out.hotPercent, where);
        // Draw compares a random number from 0 to 99 with this percentage, so 0 makes no entry hot
        // and 100 makes every entry hot.
        if (out.hotPercent > 100) Fail(where + ".hotPercent", "at most 100");
        return out;
    }

    std::shared_ptr<CardEmulator> LoadCard(const json& c, const std::string& where, std::uint64_t driveCapacity) {
        CheckKeys(c,
                  {"name", "capacity", "image", "foreign", "entryKey", "busyAnswers", "busyValue", "header", "cid",
                   "geometry", "tables", "faults", "replay", "comment"},
                  where);
        CardProfile p;
        p.name = Text(c, "name", "", where);
        // The card's own capacity comes first, then that of the drive holding it, then the default
        // of the profile.
        p.capacityBytes =
            Number<std::uint64_t>(c, "capacity", driveCapacity != 0 ? driveCapacity : p.capacityBytes, where);
        p.imagePath = Path(Text(c, "image", "", where));
        p.foreign = Flag(c, "foreign", false, where);
        p.entryKey = Text(c, "entryKey", p.entryKey, where);
        p.busyAnswers = Number<std::uint32_t>(c, "busyAnswers", 0, where);
        p.busyValue = Number<std::uint8_t>(c, "busyValue", 1, where);
        if (p.busyValue == 0) Fail(where + ".busyValue", "must be 1 to 255: 0 means ready");

        HeaderValues& h = p.header;
        // Sections that are left out are treated as empty objects, so the code below runs the same
        // way and each field falls back to its default.
        const json hj = c.value("header", json::object());
        const std::string hw = where + ".header";
        CheckKeys(hj,
                  {"hwVersion",
                   "fwVersion",
                   "flashType",
                   "flashId",
                   "flashPECycle",
                   "initialBadBlockCount",
                   "laterBadBlockCount",
                   "spareBlockCount",
                   "eccNumber",
                   "totalEraseCount",
                   "abnormalShutDownCount",
                   "powerCycleCount",
                   "totalCECount",
                   "planesPerVPage",
                   "mpVersion",
                   "writeCnt",
                   "tempWriteCnt",
                   "readCntVBNum",
                   "eraseCountOffset",
                   "minEraseCnt",
                   "maxEraseCnt",
                   "writableOnceFlag",
                   "cmd42Lock",
                   "firmwareLock",
                   "clientMark",
                   "wpStatus",
                   "headerVersion",
                   "legacyTransferCount"},
                  hw);
        h.hwVersion = Text(hj, "hwVersion", h.hwVersion, hw);
        h.fwVersion = Text(hj, "fwVersion", h.fwVersion, hw);
        h.flashType = Number<std::uint8_t>(hj, "flashType", h.flashType, hw);
        if (hj.contains("flashId")) h.flashId = Bytes<6>(hj["flashId"], hw + ".flashId");
        h.flashPECycle = Number<std::uint32_t>(hj, "flashPECycle", h.flashPECycle, hw);
        h.initialBadBlockCount = Number<std::uint16_t>(hj, "initialBadBlockCount", h.initialBadBlockCount, hw);
        // Assigned only when the key is present, so a field that was not given stays as the
        // profile left it and is not forced to 0. The fallback 0 in the call is therefore not
        // used. The same holds for totalEraseCount, minEraseCnt and maxEraseCnt.
        if (hj.contains("laterBadBlockCount"))
            h.laterBadBlockCount = Number<std::uint16_t>(hj, "laterBadBlockCount", 0, hw);
        h.spareBlockCount = Number<std::uint16_t>(hj, "spareBlockCount", h.spareBlockCount, hw);
        h.eccNumber = Number<std::uint8_t>(hj, "eccNumber", h.eccNumber, hw);
        if (hj.contains("totalEraseCount")) h.totalEraseCount = Number<std::uint32_t>(hj, "totalEraseCount", 0, hw);
        h.abnormalShutDownCount = Number<std::uint32_t>(hj, "abnormalShutDownCount", h.abnormalShutDownCount, hw);
        h.powerCycleCount = Number<std::uint32_t>(hj, "powerCycleCount", h.powerCycleCount, hw);
        h.totalCECount = Number<std::uint8_t>(hj, "totalCECount", h.totalCECount, hw);
        h.planesPerVPage = Number<std::uint8_t>(hj, "planesPerVPage", h.planesPerVPage, hw);
        if (hj.contains("mpVersion")) {
            const json& v = hj["mpVersion"];
            if (!v.is_array() || v.size() != 2) Fail(hw + ".mpVersion", "must be a list of two numbers");
            // Number looks values up by key, so the two list elements are wrapped in a small
            // object to get the same type and range checks. For [1, 70000] the message names
            // mpVersion.b.
            const json pair = json{{"a", v[0]}, {"b", v[1]}};
            h.mpVersion[0] = Number<std::uint16_t>(pair, "a", 0, hw + ".mpVersion");
            h.mpVersion[1] = Number<std::uint16_t>(pair, "b", 0, hw + ".mpVersion");
        }
        h.writeCnt = Number<std::uint32_t>(hj, "writeCnt", h.writeCnt, hw);
        h.tempWriteCnt = Number<std::uint16_t>(hj, "tempWriteCnt", h.tempWriteCnt, hw);
        h.readCntVBNum = Number<std::uint16_t>(hj, "readCntVBNum", h.readCntVBNum, hw);
        h.eraseCountOffset = Number<std::uint16_t>(hj, "eraseCountOffset", h.eraseCountOffset, hw);
        if (hj.contains("minEraseCnt")) h.minEraseCnt = Number<std::uint16_t>(hj, "minEraseCnt", 0, hw);
        if (hj.contains("maxEraseCnt")) h.maxEraseCnt = Number<std::uint16_t>(hj, "maxEraseCnt", 0, hw);
        h.writableOnceFlag = Number<std::uint8_t>(hj, "writableOnceFlag", 0, hw);
        h.cmd42Lock = Number<std::uint8_t>(hj, "cmd42Lock", 0, hw);
        h.firmwareLock = Number<std::uint8_t>(hj, "firmwareLock", 0, hw);
        h.clientMark = Text(hj, "clientMark", "", hw);
        h.wpStatus = Number<std::uint8_t>(hj, "wpStatus", 0, hw);
        h.headerVersion = Number<std::uint8_t>(hj, "headerVersion", h.headerVersion, hw);
        h.legacyTransferCount = Flag(hj, "legacyTransferCount", false, hw);

        const json cj = c.value("cid", json::object());
        const std::string cw = where + ".cid";
        CheckKeys(cj, {"manufacturerId", "oemId", "productName", "revision", "serial", "year", "month"}, cw);
        p.cid.manufacturerId = Number<std::uint8_t>(cj, "manufacturerId", p.cid.manufacturerId, cw);
        p.cid.oemId = Text(cj, "oemId", p.cid.oemId, cw);
        p.cid.productName = Text(cj, "productName", p.cid.productName, cw);
        p.cid.revision = Number<std::uint8_t>(cj, "revision", p.cid.revision, cw);
        p.cid.serial = Number<std::uint32_t>(cj, "serial", p.cid.serial, cw);
        p.cid.year = Number<std::uint16_t>(cj, "year", p.cid.year, cw);
        p.cid.month = Number<std::uint8_t>(cj, "month", p.cid.month, cw);
        // The CID register stores the year as an 8-bit offset from 2000, which ends at 2255, so a
        // later year could not be expressed.
        if (p.cid.year < 2000 || p.cid.year > 2255 || p.cid.month < 1 || p.cid.month > 12)
            Fail(cw, "date out of range");

        const json gj = c.value("geometry", json::object());
        const std::string gw = where + ".geometry";
        CheckKeys(gj,
                  {"totalVBCountOfFlash", "totalVBCountWithHash", "totalVBCountWithHashByKind", "gapOffset",
                   "gapNumber", "globalReadCount", "grcSectors"},
                  gw);
        TableGeometry& g = p.geometry;
        g.totalVBCountOfFlash = Number<std::uint32_t>(gj, "totalVBCountOfFlash", g.totalVBCountOfFlash, gw);
        // Falls back to the flash count just read, so the line above must come first. A file that
        // gives only totalVBCountOfFlash = 1000 gets 1000 for both.
        g.totalVBCountWithHash = Number<std::uint32_t>(gj, "totalVBCountWithHash", g.totalVBCountOfFlash, gw);
        // An offset of 0 means a table without gaps. For 1000 blocks in both counts, an offset of
        // 250 and a gap number of 2, TableEntryCount gives (1000 / 250 - 1) * 2 + 1000 = 1006.
        g.gapOffset = Number<std::uint16_t>(gj, "gapOffset", 0, gw);
        g.gapNumber = Number<std::uint16_t>(gj, "gapNumber", 0, gw);
        g.globalReadCount = Flag(gj, "globalReadCount", false, gw);
        g.grcSectors = Number<std::uint8_t>(gj, "grcSectors", 0, gw);
        if (gj.contains("totalVBCountWithHashByKind")) {
            const json& v = gj["totalVBCountWithHashByKind"];
            if (!v.is_array() || v.size() != 4)
                Fail(gw + ".totalVBCountWithHashByKind", "must be a list of four numbers");
            // The position in the list is the kind, so all four numbers must be present and their
            // order must be kept. Each is wrapped in an object so that Number can check it.
            for (std::size_t k = 0; k < 4; ++k) {
                const json one = json{{"n", v[k]}};
                g.totalVBCountWithHashByKind.push_back(
                    Number<std::uint32_t>(one, "n", 0, gw + ".totalVBCountWithHashByKind"));
            }
        }

        const json tj = c.value("tables", json::object());
        const std::string tw = where + ".tables";
        CheckKeys(tj, {"seed", "erase", "read", "invalidEntries", "runtimeBad", "uncorrectable"}, tw);
        // The seed fixes the whole random sequence, so the same file gives the same tables on each
        // run. Cards that name no seed all start from 1.
        p.tables.seed = Number<std::uint64_t>(tj, "seed", 1, tw);
        if (tj.contains("erase")) p.tables.erase = LoadDistribution(tj["erase"], p.tables.erase, tw + ".erase");
        if (tj.contains("read")) p.tables.read = LoadDistribution(tj["read"], p.tables.read, tw + ".read");
        // GenerateWearTables takes uncorrectable slots first, then bad ones, then invalid ones,
        // without using a slot twice, and stops when none are left. With ten real slots and 4
        // asked for each, the invalid entries get only 2.
        p.tables.invalidEntries = Number<std::uint32_t>(tj, "invalidEntries", 0, tw);
        p.tables.runtimeBad = Number<std::uint32_t>(tj, "runtimeBad", 0, tw);
        p.tables.uncorrectable = Number<std::uint32_t>(tj, "uncorrectable", 0, tw);

        const json fj = c.value("faults", json::object());
        const std::string fw = where + ".faults";
        // These are faults of the card's answers, with a key list of their own. Command failures
        // belong in the "faults" of the drive or reader around the card and are refused here.
        CheckKeys(fj, {"neverReady", "wrongKind", "noSignature", "answerTooLong", "transferCountTooSmall"}, fw);
        p.faults.neverReady = Flag(fj, "neverReady", false, fw);
        p.faults.wrongKind = Flag(fj, "wrongKind", false, fw);
        p.faults.noSignature = Flag(fj, "noSignature", false, fw);
        p.faults.answerTooLong = Flag(fj, "answerTooLong", false, fw);
        p.faults.transferCountTooSmall = Flag(fj, "transferCountTooSmall", false, fw);

        if (c.contains("replay")) {
            const json& rj = c["replay"];
            const std::string rw = where + ".replay";
            CheckKeys(rj, {"kinds"}, rw);
            ReplaySet set;
            if (!rj.contains("kinds") || !rj["kinds"].is_array()) Fail(rw + ".kinds", "must be a list");
            for (const json& k : rj["kinds"]) {
                CheckKeys(k, {"kind", "header", "detail", "window"}, rw + ".kinds");
                // The fallback of -1 makes a missing kind fail the range test. That test must stay
                // ahead of the lines below, which use the number as an index.
                const int kind = Number<int>(k, "kind", -1, rw + ".kinds");
                if (kind < 0 || kind > 3) Fail(rw + ".kinds", "kind must be 0 to 3");
                // Only paths are stored at this point, and a file left out stays an empty name.
                // When a kind appears twice, the later entry overwrites all three names.
                set.kinds[kind].header = Path(Text(k, "header", "", rw));
                set.kinds[kind].detail = Path(Text(k, "detail", "", rw));
                set.kinds[kind].window = Path(Text(k, "window", "", rw));
            }
            p.replay = std::move(set);
        }
        try {
            return std::make_shared<CardEmulator>(std::move(p));
        } catch (const std::exception& e) {
            // Gives a refusal by the constructor its place in the world. It also turns other
            // exception types, such as std::invalid_argument, into std::runtime_error, the only
            // type that LoadWorldFile catches to add the file name.
            Fail(where, e.what());
        }
    }

    // Folder for relative names. When it is empty, Path returns them unchanged, and they are then
    // relative to the working directory.
    std::string base_;
};

}  // namespace

// Parsing and building have separate handlers, so a syntax error is reported as invalid JSON,
// while a library error raised during building is not.
std::shared_ptr<World> LoadWorldText(const std::string& jsonText, const std::string& baseFolder) {
    json root;
    try {
        root = json::parse(jsonText);
    } catch (const json::exception& e) {
        throw std::runtime_error("world file: not valid JSON: " + ParserReason(e));
    }
    try {
        // The loader's own checks throw std::runtime_error, which passes through this handler
        // untouched. Only exceptions of the JSON library itself are reworded.
        return Loader(baseFolder).Load(root);
    } catch (const json::exception& e) {
        throw std::runtime_error("world file: " + ParserReason(e));
    }
}

std::shared_ptr<World> LoadWorldFile(const std::string& path) {
    // Kept outside the try block, since these messages already name the path.
    const std::string text = ReadSmallFile(path, "world file");
    try {
        // For "worlds/a.json" the base folder is "worlds". A bare "a.json" has an empty parent,
        // which leaves relative names as they are.
        return LoadWorldText(text, std::filesystem::path(path).parent_path().string());
    } catch (const std::runtime_error& e) {
        // Every message of the text loader starts with "world file:"; name the file there.
        const std::string what = e.what();
        const std::string prefix = "world file:";
        // For the path w.json, "world file: drives: must be a list" becomes "world file w.json:
        // drives: must be a list". The space after the colon comes from the rest of the message. A
        // message with another start is passed on unchanged.
        throw std::runtime_error(what.rfind(prefix, 0) == 0 ? "world file " + path + ":" + what.substr(prefix.size())
                                                            : what);
    }
}

}  // namespace carvisk::sim
