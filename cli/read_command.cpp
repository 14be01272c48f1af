// `carvisk read DRIVE`: one SMART acquisition through the library's C++ session, then every value
// the library reports for the card, or the error code and message with a non-zero exit status.
#include <cstdio>
#include <iomanip>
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

std::string CardReport(Session& s) {
    Report r;
    r.Heading("Card");
    r.Line("Hardware version", s.GetHWVersion());
    r.Line("Firmware version", s.GetFWVersion());
    r.Line("MP version", s.GetMPVersion());
    r.Line("Flash type", s.GetFlashType());
    r.Line("Flash ID", s.GetFlashID());
    r.Line("Header version", static_cast<int>(s.GetHeaderVersion()));
    r.Line("Write protect status", static_cast<int>(s.GetWPStatus()));
    r.Line("ECC capacity", static_cast<int>(s.GetECCCapacity()));

    r.Heading("Wear");
    r.Line("Rated P/E cycles", s.GetPECycleCount());
    r.Line("Total erase count", s.GetTotalEraseCount());
    r.Line("Average erase count", s.GetAverageEraseCount());
    r.Line("Erase count offset", s.GetEraseCountOffset());
    r.Line("Min erase count (blocks)", s.GetMinEraseCount());
    r.Line("Max erase count (blocks)", s.GetMaxEraseCount());
    r.Line("Min erase count (header)", s.GetMinEraseCountFromHeader());
    r.Line("Max erase count (header)", s.GetMaxEraseCountFromHeader());
    std::ostringstream life;
    life << std::fixed << std::setprecision(3) << s.GetLifeMonitor() << " % used, " << s.GetRemainingLife()
         << " % remaining";
    r.Line("Life", life.str());

    r.Heading("Blocks");
    r.Line("Virtual blocks", s.GetTotalVBCountOfFlash());
    r.Line("Physical blocks", s.GetTotalPhysicalBlockCountOfFlash());
    r.Line("Chip enables", s.GetTotalCECount());
    r.Line("Initial bad blocks", s.GetInitialBadBlockCount());
    r.Line("Later bad blocks", s.GetLaterBadBlockCount());
    r.Line("Spare blocks", s.GetMinSpareBlockCount());
    r.Line("ECC uncorrectable blocks", s.GetECCUncorrectableCount());

    r.Heading("Power");
    r.Line("Power cycles", s.GetPowerCycleCount());
    r.Line("Abnormal shutdowns", s.GetAbnormalShutdownCount());

    r.Heading("Registers");
    std::uint8_t reg[16];
    r.Line("CID", s.GetSD_CID(reg, sizeof reg) == 16 ? Hex(reg, 16) : std::string("not reported"));
    r.Line("CSD", s.GetSD_CSD(reg, sizeof reg) == 16 ? Hex(reg, 16) : std::string("not reported"));
    r.Line("SCR", s.GetSD_SCR(reg, sizeof reg) == 8 ? Hex(reg, 8) : std::string("not reported"));
    r.Line("Manufacturer", s.GetManufactureName_CID());
    r.Line("Customized ID", s.GetCustomizedID_CID());
    r.Line("Product revision", s.GetProductRevision_CID());
    r.Line("Serial number", s.GetSerialNumber_CID());
    r.Line("Manufacturing date", s.GetManufacturingDate_CID());

    AddHistogram(r, "Erase count histogram", s.GetQtEraseCnt());
    AddHistogram(r, "Read count histogram", s.GetQtReadCnt());
    r.Heading("Library");
    r.Line("Library version", s.GetLibraryVersion());
    return r.Text();
}

int RunRead(const ReadOptions& options) {
    Session session;
    session.Start(platform::ExecutableFolder());
    if (!options.configPath.empty() && session.SetConfigPath(options.configPath) != 0) {
        WriteErrorLine(L"[Error] : " + platform::NarrowToUtf16(session.GetErrorMessage()));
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
        const std::uint64_t codes = session.GetErrorCode();
        char code[64];
        std::snprintf(code, sizeof code, "0x%X (sub-code %d)", static_cast<unsigned>(codes & 0xFFFFFFFFu),
                      static_cast<int>(static_cast<std::uint32_t>(codes >> 32)));
        WriteErrorLine(L"Reading failed: error " + platform::NarrowToUtf16(code) + L": " +
                       platform::NarrowToUtf16(session.GetErrorMessage()));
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
                     "Windows or in a simulated world")
        ->required();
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
