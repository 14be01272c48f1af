// The command trace for bug reports: every command of a reading on every road is recorded, with its
// result, and no byte of the card's data is.
#include "library/transport/command_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "support/acquisition_fixture.h"

namespace carvisk::test {
namespace {

// Status, residual and sense stay at their defaults and no buffer is set, so a case adds what it
// needs. The command block must fit request.cdb, since the copy has no bound of its own.
platform::ScsiRequest Request(std::vector<std::uint8_t> cdb, platform::ScsiDirection direction, std::uint32_t length) {
    platform::ScsiRequest request;
    for (std::size_t i = 0; i < cdb.size(); ++i) request.cdb[i] = cdb[i];
    request.cdbLength = static_cast<std::uint8_t>(cdb.size());
    request.direction = direction;
    request.transferLength = length;
    return request;
}

TEST(CommandTraceLines, NameCommandResultAndSectorZeroButNoData) {
    using platform::ScsiDirection;
    struct Case {
        platform::ScsiRequest request;
        platform::Status status;
        std::wstring expected;
    };
    // A READ(10) of sector 9, so its line must lack the sector0 mark. sense[1] is left at its
    // default and must still be printed: three valid sense bytes give "70 00 05".
    platform::ScsiRequest checked = Request({0x28, 0, 0, 0, 0, 9, 0, 0, 1, 0}, ScsiDirection::In, 512);
    checked.scsiStatus = 2;
    checked.residual = 512;
    checked.senseLength = 3;
    checked.sense[0] = 0x70;
    checked.sense[2] = 0x05;
    const Case cases[] = {
        {Request({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, ScsiDirection::In, 512), platform::Status::Ok,
         L"scsi cdb=28 00 00 00 00 00 00 00 01 00 in 512 sector0 -> ok status=0x00 residual=0"},
        {Request({0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, ScsiDirection::Out, 512), platform::Status::IoError,
         L"scsi cdb=2A 00 00 00 00 00 00 00 01 00 out 512 sector0 -> I/O error"},
        {checked, platform::Status::Ok,
         L"scsi cdb=28 00 00 00 00 09 00 00 01 00 in 512 -> ok status=0x02 residual=512 sense=70 00 05"},
        {Request({0x00, 0, 0, 0, 0, 0}, ScsiDirection::None, 0), platform::Status::Ok,
         L"scsi cdb=00 00 00 00 00 00 none 0 -> ok status=0x00 residual=0"},
    };
    // The buffer is filled with 0xEE and the whole line is compared, so a single data byte in the
    // text fails the case.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data(c.request.transferLength, 0xEE);
        platform::ScsiRequest request = c.request;
        request.buffer = data.data();
        EXPECT_EQ(platform::Utf16ToSystemText(DescribeScsiRequest(request, c.status)),
                  platform::Utf16ToSystemText(c.expected));
    }
    // The command block wrapper starts with its signature and is zero from there on. Only the
    // start and the tail of its line are checked, not the bytes between.
    std::uint8_t cbw[31] = {0x55, 0x53, 0x42, 0x43};
    platform::CommandBlockResult result;
    result.status = platform::CommandBlockResult::kPassed;
    result.transferred = 512;
    const std::string line =
        platform::Utf16ToSystemText(DescribeCommandBlock(cbw, 512, true, platform::Status::Ok, result));
    EXPECT_EQ(line.rfind("cbw=55 53 42 43 00", 0), 0u) << line;
    EXPECT_NE(line.find(" in 512 -> ok csw-status=0 transferred=512 residue=0"), std::string::npos) << line;
}

class CommandTrace : public AcquisitionFixture {
protected:
    // One world serves all reader types: drive E: for type 0, and the reader VR with a card of its
    // own (4194304 bytes, 8192 sectors) for types 1 and 2.
    void InstallDriveAndReader() {
        Install(R"({"drives": [)" + DriveJson("E:", "", "") + R"(], "readers": [{"devicePath": "VR",
            "card": {"capacity": 4194304}}]})");
    }
    // Reads with a session over a trace of the installed world's backend; returns the trace's lines.
    std::vector<std::string> TracedReading(int readerType) {
        const std::filesystem::path file = folder_ / "trace.txt";
        {
            // The inner block ends before the file is opened for reading. Destruction runs
            // backwards, session before trace, so what the session sends while closing is still
            // recorded.
            TracedBackend traced(platform::CurrentBackend(), file.wstring());
            Session session(traced.Get());
            HostApi api(session);
            EXPECT_EQ(api.SetConfigPath(NarrowPath(folder_ / "config")), 0) << api.GetErrorMessage();
            api.SetDiskName(readerType == 0 ? "E:" : "");
            api.SetDeviceName("VR");
            api.SetReaderType(readerType);
            // EXPECT, not ASSERT: a fatal assertion returns without a value, which this function
            // cannot do.
            EXPECT_EQ(api.GetSmartInfo(), 0) << api.GetErrorMessage();
        }
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::wstring text;
        // The trace is read as UTF-16, low byte first: 73 00 becomes 's'. The casts to unsigned
        // char keep bytes from 0x80 up from being sign-extended into the high half.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8));
        std::vector<std::string> lines;
        std::istringstream split(platform::Utf16ToSystemText(text));
        for (std::string line; std::getline(split, line);) lines.push_back(line);
        return lines;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    static int Count(const std::vector<std::string>& lines, const std::string& what) {
        int n = 0;
        for (const std::string& line : lines) n += line.find(what) != std::string::npos ? 1 : 0;
        return n;
    }
};

// The searched bytes follow from the pattern: i = 0 gives 03, i = 1 gives 10 (0A), and i = 5 gives
// 38 (26).
TEST_F(CommandTrace, EveryReaderCommandOnBothRoadsAndNoCardData) {
    // Sector 0's pattern (i * 7 + 3) as a trace would show it, were data ever written there.
    const std::string sectorZeroBytes = "03 0A 11 18 1F 26";
    for (const int readerType : {1, 2}) {
        SCOPED_TRACE("reader type " + std::to_string(readerType));
        InstallDriveAndReader();
        const std::vector<std::string> lines = TracedReading(readerType);
        // The simulated reader's own log is the independent count that the trace has to match.
        const std::size_t sent = world_->readers[0]->Log().Entries().size();
        // Without this, a reading that sent nothing would pass the comparison below as 0 == 0.
        ASSERT_GT(sent, 10u);
        EXPECT_EQ(Count(lines, readerType == 1 ? " cbw=" : " scsi cdb="), static_cast<int>(sent));
        EXPECT_EQ(Count(lines, "VR open-reader " + std::string(readerType == 1 ? "driver" : "pass-through") + " -> ok"),
                  1);
        EXPECT_EQ(Count(lines, sectorZeroBytes), 0);
        ExpectCardUntouched();
    }
}

TEST_F(CommandTrace, DriveReadingShowsLockSectorZeroAndCommands) {
    InstallDriveAndReader();
    const std::vector<std::string> lines = TracedReading(0);
    EXPECT_GE(Count(lines, "open-volume -> ok"), 1);
    EXPECT_GE(Count(lines, " lock -> ok"), 1);
    // The leading space keeps " lock" from matching inside "unlock". The counts balance only if
    // the release at the session's end is traced too.
    EXPECT_EQ(Count(lines, " lock -> ok"), Count(lines, " unlock -> ok"));
    EXPECT_GE(Count(lines, " sector0 -> ok"), 2);  // the backup read and the restore
    EXPECT_EQ(Count(lines, "03 0A 11 18 1F 26"), 0);
    ExpectCardUntouched();
}

TEST_F(CommandTrace, AFileThatCannotBeCreatedIsAnErrorBeforeAnyDevice) {
    InstallDriveAndReader();
    // The parent folder is never made, so creating the trace file must fail.
    const std::filesystem::path file = folder_ / "no-such-folder" / "trace.txt";
    EXPECT_THROW(TracedBackend(platform::CurrentBackend(), file.wstring()), CError);
    // An empty drive log shows that the constructor threw before any command reached the card.
    EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace carvisk::test
