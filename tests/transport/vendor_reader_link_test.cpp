// The vendor reader as an acquisition uses it, against the simulated reader on both roads: open,
// identify (twice at most), the card's special mode and sector 0 through the special mode command,
// a failure at every reader command in turn, and the detail errors as the caller sees them.
#include "library/transport/vendor_reader_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/reader_type.h"
#include "platform/sim/sim_backend.h"
#include "platform/sim/sim_readers.h"
#include "sim/world.h"

namespace carvisk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Must name the same reader as the JSON in World(). The backslashes there are doubled for the JSON
// parser inside a raw string, so after parsing both spell one path.
constexpr wchar_t kPath[] = L"\\\\?\\usb#vid_1e3d&pid_2022#link#{reader}";
// The same text as the card's entryKey in World(). It has eight characters and so fills the key
// field without padding.
constexpr wchar_t kKey[] = L"KDSMART3";

// Describes one reader holding one card of 8589934592 bytes. The faults text is pasted in
// unchecked, so it has to be a complete JSON object; the default {} stands for no faults.
std::string World(const std::string& faults = "{}") {
    return R"({"readers": [{"devicePath": "\\\\?\\usb#vid_1e3d&pid_2022#link#{reader}", "faults": )" + faults +
           R"(, "card": {"capacity": 8589934592, "entryKey": "KDSMART3", "geometry": {"totalVBCountOfFlash": 512}}}]})";
}

// The pacing object gets one callback that returns 0 and one that ignores its argument, so neither
// of them can hold up a test.
CVendorReaderLink::PacingFactory NoPacing() {
    return [] { return std::make_unique<CReaderPacing>([] { return 0u; }, [](std::uint32_t) {}); };
}

// One simulated reader with its card. backend is declared before world because world is fetched
// from it during construction, and the order of the members decides the order of initialisation.
struct Reader {
    std::unique_ptr<platform::Backend> backend;
    std::shared_ptr<sim::World> world;
    Bytes sectorZero = Bytes(512);

    explicit Reader(const std::string& faults = "{}")
        : backend(platform::MakeSimBackendForWorld(sim::LoadWorldText(World(faults), ""))),
          world(platform::SimWorldOf(*backend)) {
        // Data of its own in sector 0, so that a command sector left there would show.
        for (std::size_t i = 0; i < sectorZero.size(); ++i) sectorZero[i] = static_cast<std::uint8_t>(i * 31 + 7);
        Card().Write(0, 1, sectorZero.data());
        // Cleared last, so that the log starts with the first command of the acquisition.
        // Comparing the sent commands and counting them for fault positions both rely on that.
        Log().Clear();
    }
    sim::CardEmulator& Card() { return *world->readers[0]->Card(); }
    sim::CommandLog& Log() { return world->readers[0]->Log(); }
    // Reads from the card emulator directly rather than through the link, so the check does not
    // depend on the road under test.
    bool SectorZeroIntact() {
        Bytes now(512);
        Card().Read(0, 1, now.data());
        return now == sectorZero;
    }
};

// The card's part of an acquisition, in the order the session runs it: open and identify, save
// sector 0, special mode, the header, back to normal; after a failure, leave the mode once more and
// put sector 0 back.
Bytes Acquire(Reader& reader, ReaderType readerType) {
    // Opening, identifying and the backup stay outside the try block: nothing has been written to
    // the card yet, so a failure there needs no repair.
    auto link = CVendorReaderLink::Open(reader.backend->Readers(), readerType, kPath, NoPacing());
    auto command = link->MakeCommand(kKey);
    Bytes backup(512), header(512);
    command->ReadSectors(0, backup.data(), 512);
    try {
        command->EnterSpecialMode(2);
        // The same read of sector 0 as for the backup; in special mode it yields the header
        // instead of the card's data.
        command->ReadSectors(0, header.data(), 512);
        command->LeaveSpecialMode();
    } catch (const CError&) {
        try {
            // A second failure is swallowed, so that sector 0 is still restored and the first
            // error is the one reported.
            command->LeaveSpecialMode();
        } catch (const CError&) {
        }
        // Sector 0 is put back after the attempt to leave the mode, because leaving writes command
        // sectors to block 0. If this write throws as well, its error replaces the original one.
        command->WriteSectors(0, backup.data(), 512);
        throw;
    }
    command.reset();  // the host I/O goes before the device it points at
    link->Close();
    return header;
}

// The pattern in sectorZero begins 7, 38, 69, so an ordinary read of sector 0 cannot pass for a
// header.
bool IsHeader(const Bytes& sector) { return sector[0] == 'S' && sector[1] == 'I' && sector[2] == '0'; }

TEST(VendorReaderLink, AcquisitionOnBothRoads) {
    for (const ReaderType type : {ReaderType::VendorDriver, ReaderType::VendorPassThrough}) {
        SCOPED_TRACE(ReaderTypeNumber(type));
        Reader reader;
        EXPECT_TRUE(IsHeader(Acquire(reader, type)));
        EXPECT_EQ(reader.Card().Mode(), 0);
        EXPECT_TRUE(reader.SectorZeroIntact());
        std::vector<std::string> sent;
        for (const auto& entry : reader.Log().Entries()) sent.push_back(entry.what);
        // Identify, backup read, one block write to enter, the header read, then two block writes
        // to leave. Both roads must send this same sequence; the fault test further down counts on
        // it.
        EXPECT_EQ(sent, (std::vector<std::string>{"F8 0B", "FA 00", "F8 36", "FA 00", "F8 36", "F8 36"}));
    }
}

// A world's reader shows under the name this system's scan gives a real one, and opens by either.
TEST(VendorReaderLink, TheSimulatedReaderIsNamedAsThisSystemNamesOne) {
    // The two hex ids are put in lower case, while the serial keeps its case. A name that lacks a
    // serial, has a bad hex digit or is already in the short form comes back unchanged.
    const struct {
        const wchar_t* devicePath;
        const wchar_t* onLinux;
    } cases[] = {
        {L"\\\\?\\usb#vid_1E3D&pid_2022#SIM0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", L"usb:1e3d:2022:SIM0001"},
        {L"\\\\?\\USB#VID_1e3d&PID_2022#sim0001#{x}", L"usb:1e3d:2022:sim0001"},
        {L"\\\\?\\usb#vid_1e3d&pid_2022##{x}", L"\\\\?\\usb#vid_1e3d&pid_2022##{x}"},    // no serial
        {L"\\\\?\\usb#vid_1g3d&pid_2022#s#{x}", L"\\\\?\\usb#vid_1g3d&pid_2022#s#{x}"},  // not hex
        {L"\\\\?\\usb#vid_1e3d", L"\\\\?\\usb#vid_1e3d"},
        {L"usb:1e3d:2022:SIM0001", L"usb:1e3d:2022:SIM0001"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::simfs::LinuxReaderName(c.devicePath), c.onLinux);

    Reader reader;
    const std::vector<std::wstring> listed = reader.backend->Readers().ListReaders();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], platform::simfs::ReaderNameOnThisSystem(kPath));
#ifndef _WIN32
    EXPECT_EQ(listed[0].rfind(L"usb:", 0), 0u);
#endif
    for (const std::wstring& name : {std::wstring(kPath), platform::simfs::ReaderNameOnThisSystem(kPath)}) {
        // Declared inside the loop, so the device from the first name is gone before the second
        // name is opened.
        std::unique_ptr<platform::DriverRoadDevice> device;
        EXPECT_EQ(reader.backend->Readers().OpenDriverRoad(name, device), platform::Status::Ok);
    }
}

TEST(VendorReaderLink, IdentifyIsTriedTwice) {
    Reader once(R"({"identifyFailures": 1})");
    EXPECT_TRUE(IsHeader(Acquire(once, ReaderType::VendorDriver)));

    // Two failures use up both attempts, and the timeout reaches the caller with the identify
    // prefix and code 0x7001.
    Reader twice(R"({"identifyFailures": 2})");
    try {
        Acquire(twice, ReaderType::VendorPassThrough);
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCodes(), 0x7001u);
        EXPECT_EQ(error.Message(), L"[Identify Card] : [Error] : Card initialization timeout.");
    }
}

TEST(VendorReaderLink, OpenFailuresAndUnknownTypes) {
    Reader reader;
    try {
        CVendorReaderLink::Open(reader.backend->Readers(), ReaderType::VendorDriver, L"\\\\?\\usb#no-such-reader",
                                NoPacing());
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.GetCodes(), 0x1001u);
        EXPECT_EQ(error.Message(), L"[Reader Lost]: Cannot open USB device.");
    }
    // The path is valid here, so it is the ordinary reader type alone that is refused.
    EXPECT_THROW(CVendorReaderLink::Open(reader.backend->Readers(), ReaderType::Ordinary, kPath, NoPacing()), CError);
    EXPECT_TRUE(reader.Log().Entries().empty());
}

TEST(VendorReaderLink, DetailErrorsReachTheCallerWithTheirText) {
    // Command 2 is the read of sector 0 (CMD17); the read wraps every code but 0x1002.
    const std::pair<int, std::wstring> cases[] = {
        {0, L"[Error] : Card initialization timeout."},
        {1, L"CMD17 receive data timeout."},
        {2, L"CMD17 program timeout."},
        {3, L"CMD17 no response."},
        {4, L"CMD17 data CRC status error."},
        {5, L"CMD17 data CRC16 error."},
        {6, L"CMD17 data 0 is busy."},
        {7, L"CMD17 Card ECC failed."},
        {8, L"CMD17 CC error."},
        {9, L"[Error] : Short circuit card."},
        {10, L"CMD17 response CRC7 error."},
        {11, L"[Error] : Card over current."},
    };
    for (const ReaderType type : {ReaderType::VendorDriver, ReaderType::VendorPassThrough}) {
        for (const auto& [code, text] : cases) {
            Reader reader(R"({"failCommands": [{"command": 2, "detailCode": )" + std::to_string(code) + "}]}");
            try {
                // Command 2 is the backup read, which lies outside the try block in Acquire, so
                // the error arrives without any recovery commands in between.
                Acquire(reader, type);
                ADD_FAILURE() << code << ": no error";
            } catch (const CError& error) {
                EXPECT_EQ(error.GetCodes(), 0x7003u) << code;
                EXPECT_EQ(error.Message(), L"[Read Sector] : " + text) << code;
            }
        }
        // Detail code 12 has no text in the table above. It surfaces as the general transaction
        // error 0x1002, which passes without the read prefix or code 0x7003.
        Reader reader(R"({"failCommands": [{"command": 2, "detailCode": 12}]})");
        try {
            Acquire(reader, type);
            ADD_FAILURE() << "no error";
        } catch (const CError& error) {
            EXPECT_EQ(error.GetCodes(), 0x1002u);
            EXPECT_EQ(error.Message(), L" USB Transaction Error.");
        }
    }
}

TEST(VendorReaderLink, AFailureAtEveryCommandLeavesSectorZeroAndNormalMode) {
    Reader clean;
    Acquire(clean, ReaderType::VendorDriver);
    // Six commands in a clean run. The count from the driver road serves for both roads, as they
    // send the same sequence.
    const std::size_t commands = clean.Log().Entries().size();
    struct Fault {
        const char* key;
        ReaderType type;
    };
    const Fault faults[] = {{"failCommands", ReaderType::VendorDriver},
                            {"failCommands", ReaderType::VendorPassThrough},
                            {"driverFailCommands", ReaderType::VendorDriver},
                            {"driverFailCommands", ReaderType::VendorPassThrough},
                            {"shortTransferCommands", ReaderType::VendorDriver}};
    for (const Fault& fault : faults) {
        // Positions count from 1: 1 hits the identify, 2 the backup read, 3 the write that enters
        // the mode and 6 the last write that leaves it.
        for (std::size_t k = 1; k <= commands; ++k) {
            const std::string where = std::string(fault.key) + " type " + std::to_string(ReaderTypeNumber(fault.type)) +
                                      " at " + std::to_string(k);
            Reader reader(std::string(R"({")") + fault.key + R"(": [)" + std::to_string(k) + "]}");
            try {
                Acquire(reader, fault.type);
            } catch (const CError&) {
                // Whether the failure surfaces depends on where it hit; what it leaves behind does not.
            }
            EXPECT_EQ(reader.Card().Mode(), 0) << where;
            EXPECT_TRUE(reader.SectorZeroIntact()) << where;
            // Runs on the same reader and outside any try block, so a card or reader left in a bad
            // state shows up as a missing header or an uncaught error.
            EXPECT_TRUE(IsHeader(Acquire(reader, fault.type))) << where << ": the next acquisition";
        }
    }
}

TEST(VendorReaderLink, CapacityFromTheCardRegisters) {
    Reader reader;
    auto link = CVendorReaderLink::Open(reader.backend->Readers(), ReaderType::VendorPassThrough, kPath, NoPacing());
    // 8589934592 / 512 is 16,777,216 sectors, which is 8192 MiB.
    EXPECT_EQ(link->CapacitySectors(), 8589934592u / 512u);
    EXPECT_EQ(link->CapacityMiBOrZero(), 8192u);
    link->Close();  // after CloseDeviceHandle the MP version has no capacity, and no error
    EXPECT_EQ(link->CapacityMiBOrZero(), 0u);
}

}  // namespace
}  // namespace carvisk
