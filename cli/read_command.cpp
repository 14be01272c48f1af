// `carvisk read DRIVE`: one SMART acquisition through the library's C++ session, then every value
// the library reports for the card, or the error code and message with a non-zero exit status.
#include <array>
#include <cstdio>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

#include "carvisk.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "library/session.h"
#include "platform/platform.h"

namespace carvisk::cli {
namespace {

struct ReadOptions {
    std::string drive;
    std::string device;
    int readerType = 0;
    int funcSel = 7;
    int smartVersion = 0;  // 0: keep what the configuration says
    std::string configPath;
};

std::string Hex(const std::uint8_t* bytes, int count) {
    std::ostringstream out;
    for (int i = 0; i < count; ++i) {
        if (i != 0) out << ' ';
        out << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(bytes[i]);
    }
    return out.str();
}

class Report {
public:
    template <typename T>
    void Line(const char* label, const T& value) {
        out_ << std::left << std::setw(34) << (std::string(label) + ":") << value << '\n';
    }
    void Heading(const char* title) { out_ << '\n' << title << '\n'; }
    std::string Text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

void AddHistogram(Report& report, const char* title, const CarviskQuantitative* histogram) {
    report.Heading(title);
    if (histogram == nullptr || histogram->itemCount == 0) {
        report.Line("  bins", "none");
        return;
    }
    for (std::uint32_t i = 0; i < histogram->itemCount; ++i) {
        const _STATISTICS_ITEM& bin = histogram->items[i];
        std::ostringstream range;
        range << "  " << bin.lowerBound << " - " << bin.upperBound;
        report.Line(range.str().c_str(), std::to_string(bin.count) + " blocks");
    }
}

std::string Narrow(const std::wstring& text) { return platform::Utf16ToNarrow(text); }

template <std::size_t N>
std::string RegisterText(const SmartReading& reading, const std::array<std::uint8_t, N>& reg) {
    return reading.registersPresent ? Hex(reg.data(), static_cast<int>(N)) : std::string("not reported");
}

const CarviskQuantitative* HostView(const std::shared_ptr<const SmartHistogram>& histogram) {
    return histogram ? histogram->HostView() : nullptr;
}

std::string CardReport(Session& session) {
    const SmartReading& r = session.Reading();
    const SmartHeaderFields& h = r.header;
    Report out;
    out.Heading("Card");
    out.Line("Hardware version", Narrow(h.HW_Version));
    out.Line("Firmware version", Narrow(h.FW_Version));
    out.Line("MP version", session.MpVersion());
    out.Line("Flash type", Narrow(r.flashTypeName));
    out.Line("Flash ID", r.flashIdText);
    out.Line("Header version", static_cast<int>(h.HeaderVersion));
    out.Line("Write protect status", static_cast<int>(h.WPStatus));
    out.Line("ECC capacity", static_cast<int>(h.ECCNumber));

    out.Heading("Wear");
    out.Line("Rated P/E cycles", h.FlashPECycle);
    out.Line("Total erase count", r.totalEraseCount);
    out.Line("Average erase count", r.averageEraseCount);
    out.Line("Erase count offset", h.EraseCountOffset);
    out.Line("Min erase count (blocks)", r.minEraseCount);
    out.Line("Max erase count (blocks)", r.maxEraseCount);
    out.Line("Min erase count (header)", h.MinEraseCnt);
    out.Line("Max erase count (header)", h.MaxEraseCnt);
    std::ostringstream life;
    life << std::fixed << std::setprecision(3) << r.lifeMonitor << " % used, " << r.remainingLife << " % remaining";
    out.Line("Life", life.str());

    out.Heading("Blocks");
    out.Line("Virtual blocks", h.TotalVBCountOfFlash);
    out.Line("Physical blocks", r.totalPhysicalBlockCount);
    out.Line("Chip enables", r.totalCECount);
    out.Line("Initial bad blocks", h.InitialBadBlockCount);
    out.Line("Later bad blocks", r.laterBadBlockCount);
    out.Line("Spare blocks", r.minSpareBlockCount);
    // The C interface reports this count in 16 bits; the report keeps that form.
    out.Line("ECC uncorrectable blocks", static_cast<std::uint16_t>(r.eccUncorrectableCount));

    out.Heading("Power");
    out.Line("Power cycles", h.PowerCycleCount);
    out.Line("Abnormal shutdowns", h.AbnormalShutDownCount);

    out.Heading("Registers");
    out.Line("CID", RegisterText(r, h.SD_CID));
    out.Line("CSD", RegisterText(r, h.SD_CSD));
    out.Line("SCR", RegisterText(r, h.SD_SCR));
    out.Line("Manufacturer", r.manufacturerName);
    out.Line("Customized ID", Narrow(r.cid.customizedId));
    out.Line("Product revision", static_cast<int>(r.cid.productRevision));
    out.Line("Serial number", r.cid.serialNumber);
    out.Line("Manufacturing date", Narrow(r.cid.manufacturingDate));

    AddHistogram(out, "Erase count histogram", HostView(r.eraseHistogram));
    AddHistogram(out, "Read count histogram", HostView(r.readHistogram));
    out.Heading("Library");
    out.Line("Library version", session.LibraryVersion());
    return out.Text();
}

int RunRead(const ReadOptions& options) {
    // The ordinary reader is named by its drive, the vendor reader by its device path.
    if (options.readerType == 0 ? options.drive.empty() : options.device.empty()) {
        WriteErrorLine(options.readerType == 0 ? L"[Error] : name the card's drive (DRIVE)."
                                               : L"[Error] : name the vendor reader with --device PATH.");
        return 1;
    }
    Session session;
    session.Start(platform::ExecutableFolder());
    if (!options.configPath.empty() && session.SetConfigPath(options.configPath) != 0) {
        WriteErrorLine(L"[Error] : " + session.LastError().Message());
        return 1;
    }
    session.SetDiskName(options.drive);
    session.SetDeviceName(options.device);
    session.SetReaderType(options.readerType);
    session.SetFuncSel(options.funcSel);
    if (options.smartVersion != 0) session.SetSmartVersion(options.smartVersion);
    const bool failed = session.GetSmartInfo() != 0;
    session.CloseDeviceHandle();
    if (failed) {
        const std::uint64_t codes = session.LastError().GetCodes();
        char code[64];
        std::snprintf(code, sizeof code, "0x%X (sub-code %d)", static_cast<unsigned>(codes & 0xFFFFFFFFu),
                      static_cast<int>(static_cast<std::uint32_t>(codes >> 32)));
        WriteErrorLine(L"Reading failed: error " + platform::NarrowToUtf16(code) + L": " +
                       session.LastError().Message());
        return 2;
    }
    WriteOutput(CardReport(session));
    return 0;
}

}  // namespace

void AddReadCommand(CLI::App& app, CommandAction& action) {
    auto options = std::make_shared<ReadOptions>();
    CLI::App* read = app.add_subcommand("read", "Read the SMART record of a card and print every value");
    read->add_option("drive", options->drive,
                     "Drive of the card: a block device such as /dev/sdb1 on Linux, a drive such as E: on "
                     "Windows or in a simulated world (not needed with --reader-type 1 or 2)");
    read->add_option("--reader-type", options->readerType,
                     "0: ordinary card reader or slot (default); 1: vendor reader via its driver; 2: vendor "
                     "reader via SCSI pass-through")
        ->check(CLI::Range(0, 2));
    read->add_option("--device", options->device, "Device path of the vendor reader (reader types 1 and 2)");
    read->add_option("--func-sel", options->funcSel,
                     "Detail data to read: bit 0 erase counts, bit 1 read counts, bit 2 bad blocks (default 7)")
        ->check(CLI::Range(0, 255));
    read->add_option("--smart-version", options->smartVersion,
                     "2: sector exchange; 3: file exchange first (default: as the configuration says)")
        ->check(CLI::Range(2, 3));
    read->add_option("--config", options->configPath,
                     "Library configuration file (default: 'config' beside the program)");
    read->callback([options, &action] { action = [options] { return RunRead(*options); }; });
}

}  // namespace carvisk::cli
