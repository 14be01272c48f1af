// `carvisk config decode FILE` and `carvisk config encode IN OUT`: turn the scrambled library
// configuration into readable text and back.
#include <carvisk/protocol_constants.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/config_text.h"
#include "cli/console.h"
#include "cli/scrambled_config.h"
#include "common/error.h"
#include "common/ini_file.h"
#include "common/io_file.h"
#include "platform/platform.h"
#include "platform/utf8.h"

namespace carvisk::cli {
namespace {

// A configuration source is a few kilobytes; anything this large is not one.
constexpr std::uint64_t kMaxSourceBytes = std::uint64_t{16} * 1024u * 1024u;

constexpr std::uint32_t kShareAll = platform::kShareRead | platform::kShareWrite | platform::kShareDelete;

// The program's files go through the process backend (a simulated world's files are the host's).
platform::FileService& Files() { return platform::CurrentBackend().Files(); }

Bytes ReadConfigBytes(const std::wstring& path) {
    CIoFile file(Files(), path, platform::kAccessRead, platform::Disposition::OpenExisting, platform::kFlagsNormal,
                 kShareAll);
    const std::uint64_t size = file.GetSize();
    if (size > kMaxSourceBytes) {
        throw CError(error_code::kConfigTooLarge, L"[Error] : " + path + L" is too large for a configuration file.");
    }
    Bytes bytes(static_cast<std::size_t>(size));
    if (!bytes.empty()) file.Read(bytes.data(), bytes.size());
    return bytes;
}

void WriteConfigBytes(const std::wstring& path, const Bytes& bytes) {
    CIoFile file(Files(), path, platform::kAccessWrite, platform::Disposition::CreateAlways, platform::kFlagsNormal,
                 kShareAll);
    file.Write(bytes.data(), bytes.size());
}

std::wstring Wide(const std::string& argument) { return platform::SystemTextToUtf16(argument); }

// True when `output` names the same existing file as `input`, under any spelling or link.
bool SameFile(const std::string& input, const std::string& output) {
    std::error_code error;
    return std::filesystem::exists(output, error) && std::filesystem::equivalent(input, output, error);
}

int Decode(const std::string& input, const std::string& output) {
    const std::wstring inputPath = Wide(input);
    const std::string utf8 = platform::utf8::FromUtf16Replacing(
        UnscrambleConfigFile(ReadConfigBytes(inputPath), protocol::kScrambleSeed, inputPath));
    if (output.empty()) {
        WriteOutput(utf8);
    } else {
        WriteConfigBytes(Wide(output), Bytes(utf8.begin(), utf8.end()));
    }
    return 0;
}

int Encode(const std::string& input, const std::string& output) {
    const std::wstring inputPath = Wide(input);
    const std::wstring text = DecodeSourceText(ReadConfigBytes(inputPath), inputPath);
    if (SameFile(input, output)) {
        throw CError(error_code::kOverwriteInput,
                     L"[Error] : Refusing to overwrite the input file " + inputPath + L" with its scrambled form.");
    }
    // A file the library could not parse is refused here rather than discovered on a card host.
    CIniFile check;
    check.LoadText(text, inputPath);
    WriteConfigBytes(Wide(output), EncodeScrambledFile(text, protocol::kScrambleSeed));
    return 0;
}

}  // namespace

void AddConfigCommands(CLI::App& app, CommandAction& action) {
    CLI::App* config = app.add_subcommand("config", "Read or write the scrambled library configuration file 'config'.");
    config->require_subcommand(1);

    // Options live as long as the application; the action reads them after parsing.
    auto decodeInput = std::make_shared<std::string>();
    auto decodeOutput = std::make_shared<std::string>();
    CLI::App* decode =
        config->add_subcommand("decode", "Print the unscrambled text of a scrambled configuration file as UTF-8.");
    decode->add_option("FILE", *decodeInput, "Scrambled configuration file")->required();
    decode->add_option("-o,--output", *decodeOutput, "Write the UTF-8 text to this file instead of standard output");
    decode->callback([&action, decodeInput, decodeOutput] {
        action = [decodeInput, decodeOutput] { return Decode(*decodeInput, *decodeOutput); };
    });

    auto encodeInput = std::make_shared<std::string>();
    auto encodeOutput = std::make_shared<std::string>();
    CLI::App* encode = config->add_subcommand(
        "encode",
        "Scramble a plain INI text (UTF-8 with or without BOM, or UTF-16LE with FF FE) into a configuration file "
        "(UTF-16LE with FF FE). The text must parse as the library would read it; OUT must not be IN.");
    encode->add_option("IN", *encodeInput, "Plain configuration text")->required();
    encode->add_option("OUT", *encodeOutput, "Scrambled file to create or overwrite")->required();
    encode->callback([&action, encodeInput, encodeOutput] {
        action = [encodeInput, encodeOutput] { return Encode(*encodeInput, *encodeOutput); };
    });
}

}  // namespace carvisk::cli
