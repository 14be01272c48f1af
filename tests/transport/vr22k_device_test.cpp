// The vendor reader device: the detail error record, pacing by processor load, and both roads over
// a scripted reader.
#include "library/transport/vr22k_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/cpu.h"
#include "common/error.h"
#include "fake_reader.h"
#include "library/transport/vr22k_commands.h"
#include "library/transport/vr22k_errors.h"

namespace carvisk {
namespace {

using testing::Bytes;
using testing::FakeReaderService;

// The columns follow this field order, not the record's: the test stores sdCommand at byte 11,
// byte12 at 12 and code at 13. All four share one type, so a swapped pair of columns would still
// compile.
struct DetailCase {
    std::uint8_t byte2, byte12, code, sdCommand;
    std::int32_t expectedCode;
    const wchar_t* expectedMessage;
};

// Covers codes 0 to 11 and, with 12 and 200, codes outside the known set, which fall back to
// 0x1002. The last two rows use code 3 again: with both marks in place it gives 0x6000, so their
// 0x1002 shows that byte 2 and byte 12 are checked before the code counts.
TEST(DetailError, EveryCodeWithItsMessage) {
    const DetailCase cases[] = {
        {0xF0, 1, 0, 41, 0x7000, L"[Error] : Card initialization timeout."},
        {0xF0, 1, 1, 17, 0x6005, L"CMD17 receive data timeout."},
        {0xF0, 1, 2, 25, 0x6004, L"CMD25 program timeout."},
        {0xF0, 1, 3, 8, 0x6000, L"CMD8 no response."},
        {0xF0, 1, 4, 24, 0x6002, L"CMD24 data CRC status error."},
        {0xF0, 1, 5, 18, 0x6003, L"CMD18 data CRC16 error."},
        {0xF0, 1, 6, 24, 0x6001, L"CMD24 data 0 is busy."},
        {0xF0, 1, 7, 17, 0x6006, L"CMD17 Card ECC failed."},
        {0xF0, 1, 8, 17, 0x6007, L"CMD17 CC error."},
        {0xF0, 1, 9, 0, 0x8000, L"[Error] : Short circuit card."},
        {0xF0, 1, 10, 255, 0x6008, L"CMD255 response CRC7 error."},
        {0xF0, 1, 11, 0, 0x8005, L"[Error] : Card over current."},
        {0xF0, 1, 12, 17, 0x1002, L" USB Transaction Error."},
        {0xF0, 1, 200, 17, 0x1002, L" USB Transaction Error."},
        {0xF1, 1, 3, 17, 0x1002, L" USB Transaction Error."},  // no record mark
        {0xF0, 0, 3, 17, 0x1002, L" USB Transaction Error."},  // no error flag
    };
    for (const DetailCase& c : cases) {
        // A fresh zeroed record for each case, so no byte of an earlier row can decide a later
        // one.
        std::uint8_t record[18] = {};
        record[2] = c.byte2;
        record[11] = c.sdCommand;
        record[12] = c.byte12;
        record[13] = c.code;
        const CError error = vr22k::DetailError(record);
        // The cast prints the code as a number; a uint8_t would go to the stream as a character.
        EXPECT_EQ(error.Code(), c.expectedCode) << int(c.code);
        EXPECT_EQ(error.SubCode(), 0) << int(c.code);
        EXPECT_EQ(error.Message(), c.expectedMessage) << int(c.code);
    }
}

TEST(ReaderPacing, PauseTableAtItsBorders) {
    // Each step of the table appears with its lowest and highest load, so a border moved by one
    // fails: 35 still gives no pause, 36 gives 1 ms, 40 still 1 ms and 41 already 4 ms.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0},   {35, 0},  {36, 1},  {40, 1},  {41, 4},  {45, 4},  {46, 8},   {50, 8},    {51, 10},
        {55, 10}, {56, 15}, {60, 15}, {61, 25}, {65, 25}, {66, 30}, {70, 30},  {71, 40},   {75, 40},
        {76, 50}, {80, 50}, {81, 60}, {85, 60}, {86, 80}, {90, 80}, {91, 100}, {100, 100},
    };
    for (const auto& [load, pause] : cases) EXPECT_EQ(CReaderPacing::PauseForLoad(load), pause) << load;
}

// Runs all commands through one pacing object, because the alternation of full and half pauses is
// remembered between calls. The result holds only real calls of the sleep function: a command
// without a pause leaves no entry, not a zero.
std::vector<std::uint32_t> PausesAtLoad(std::uint32_t load, int commands) {
    std::vector<std::uint32_t> sleeps;
    CReaderPacing pacing([load] { return load; }, [&](std::uint32_t ms) { sleeps.push_back(ms); });
    for (int i = 0; i < commands; ++i) pacing.Pace();
    return sleeps;
}

// Load 95 maps to 100 ms, so the second command gets 50 and the third the full pause again. Load
// 72 maps to exactly 40 ms, which is not above the limit and so is never halved. Load 35 maps to
// 0, and then the sleep function is not called at all.
TEST(ReaderPacing, FullAndHalfPausesAlternateAboveFortyMilliseconds) {
    EXPECT_EQ(PausesAtLoad(95, 4), (std::vector<std::uint32_t>{100, 50, 100, 50}));
    EXPECT_EQ(PausesAtLoad(77, 3), (std::vector<std::uint32_t>{50, 25, 50}));
    EXPECT_EQ(PausesAtLoad(72, 3), (std::vector<std::uint32_t>{40, 40, 40}));
    EXPECT_TRUE(PausesAtLoad(35, 3).empty());
}

// Processor times that grow by fixed steps per sample; a clock moved by hand.
std::uint32_t g_nowMs = 0;
// The time is a global that keeps its value from one test to the next, so a test has to set
// g_nowMs before it builds a meter on this clock.
std::uint32_t TestClock() { return g_nowMs; }

class SteppedTimes final : public platform::ProcessorTimesSource {
public:
    explicit SteppedTimes(std::uint64_t busyPercent) : busy_(busyPercent) {}
    // Hands out the totals first and raises them afterwards: the first sample is all zeros and two
    // neighbouring samples differ by exactly one step. For 96 percent that step is idle 4, kernel
    // 52 and user 48, which makes 100 units with 4 of them idle.
    bool Sample(platform::ProcessorTimes& out) override {
        // Kernel time includes idle time: 100 units pass per sample.
        out = {idle_, kernel_, user_};
        idle_ += 100 - busy_;
        kernel_ += 100 - busy_ + busy_ / 2;
        // Takes the rest of the busy share, not a second half, so that an odd percentage loses no
        // unit: 95 splits into 47 kernel and 48 user.
        user_ += busy_ - busy_ / 2;
        return true;
    }

private:
    std::uint64_t busy_, idle_ = 0, kernel_ = 0, user_ = 0;
};

TEST(ReaderPacing, LoadFromTheProcessorMeterAndNoPauseWithoutIt) {
    g_nowMs = 1000;
    std::vector<std::uint32_t> sleeps;
    auto busy = std::make_shared<CPU>(std::make_unique<SteppedTimes>(96), &TestClock);
    CReaderPacing paced([busy] { return busy->GetUsage(); }, [&](std::uint32_t ms) { sleeps.push_back(ms); });
    paced.Pace();  // no measurement yet: load 0
    // Just past the 800 ms for which a load is kept, so the next call measures again and sees 96,
    // a pause of 100 ms. The third call reuses that load but is the second pause in a row, hence
    // 50.
    g_nowMs += 801;
    paced.Pace();
    paced.Pace();  // within 800 ms: the same load again
    EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{100, 50}));

    sleeps.clear();
    auto none = std::make_shared<CPU>(nullptr, &TestClock);
    CReaderPacing unpaced([none] { return none->GetUsage(); }, [&](std::uint32_t ms) { sleeps.push_back(ms); });
    // The clock moves 1000 ms per command, so each call after the first is past the 800 ms window;
    // without a source of times the load still stays 0.
    for (int i = 0; i < 3; ++i, g_nowMs += 1000) unpaced.Pace();
    EXPECT_TRUE(sleeps.empty());
}

// A device over the scripted reader with pacing at a fixed load whose sleeps are recorded.
struct DeviceFixture {
    FakeReaderService readers;
    std::vector<std::uint32_t> sleeps;
    // Read anew through the fixture at each paced command, so a test may change it even after the
    // device is made.
    std::uint32_t load = 0;

    // Both callbacks keep a pointer to this fixture. It must stay in place and outlive the device,
    // which holds in these tests because the device is declared after it.
    std::unique_ptr<CReaderPacing> Pacing() {
        return std::make_unique<CReaderPacing>([this] { return load; },
                                               [this](std::uint32_t ms) { sleeps.push_back(ms); });
    }
    std::unique_ptr<CVr22kDevice> Make(bool native) {
        if (native) return std::make_unique<CNativeVr22kDevice>(readers, L"reader", Pacing());
        return std::make_unique<CVendorVr22kDevice>(readers, L"reader", Pacing());
    }
};

// Returns a copy of the error, since the caught object ends with the handler. If nothing is
// thrown, the failure is recorded without stopping the test and an empty error comes back; an
// exception of another type passes through to the caller.
CError CaughtFrom(const std::function<void()>& action) {
    try {
        action();
    } catch (const CError& error) {
        return error;
    }
    ADD_FAILURE() << "no error raised";
    return CError();
}

// The device opens its reader while it is constructed, so the error comes out of Make and the
// status has to be set before it. The list of roads at the end shows that failed attempts are
// recorded too, one for each device.
TEST(Vr22kDevice, OpenFailureIsReaderLost) {
    DeviceFixture f;
    f.readers.state->openStatus = platform::Status::NotFound;
    CError error = CaughtFrom([&] { f.Make(false); });
    EXPECT_EQ(error.GetCodes(), 0x1001u);
    EXPECT_EQ(error.Message(), L"[Reader Lost]: Cannot open USB device.");
    f.readers.state->openStatus = platform::Status::InUse;  // a mounted volume: the reason is told
    error = CaughtFrom([&] { f.Make(true); });
    EXPECT_EQ(error.Code(), 0x1001);
    EXPECT_NE(error.Message().find(L"unmount"), std::wstring::npos);
    EXPECT_EQ(f.readers.roads, (std::vector<std::string>{"driver", "pass-through"}));
}

struct FailureCase {
    const char* name;
    bool native;
    testing::FakeAnswer answer;  // of the first command
};

TEST(Vr22kDevice, AFailedTransferFetchesTheDetailUnpacedOnTheSameRoad) {
    const FailureCase cases[] = {
        {"driver: reader status", false, {platform::Status::Ok, 1, -1}},
        {"driver: short transfer", false, {platform::Status::Ok, 0, 100}},
        {"driver: request failed", false, {platform::Status::IoError, 0, -1}},
        {"native: SCSI status", true, {platform::Status::Ok, 2, -1}},
        {"native: good status, short transfer", true, {platform::Status::Ok, 0, 256}},
    };
    for (const FailureCase& c : cases) {
        DeviceFixture f;
        // At load 95 a paced command would sleep 100 ms. With the default load of 0 the check for
        // empty sleeps below would prove nothing.
        f.load = 95;
        auto device = f.Make(c.native);
        // Prepares a record with code 3 for CMD17, to be fetched by the second call. The next line
        // then replaces the answer of the first call with the case's own kind of failure, so it
        // has to come second.
        f.readers.state->FailCall(1, 3, 17);
        f.readers.state->script[1] = c.answer;
        Bytes sector(512);
        CVr22kCbw read = vr22k::Sectors(true, 0, 1);
        const CError error = CaughtFrom([&] { device->Send(read, sector.data(), true); });
        EXPECT_EQ(error.GetCodes(), 0x6000u) << c.name;
        EXPECT_EQ(error.Message(), L"CMD17 no response.") << c.name;
        // Must stop the test when it fails, because the next line indexes the second command.
        // Exactly two also shows that a SCSI status on the native road counts as an answer: the
        // command is not repeated as it is after an IoError.
        ASSERT_EQ(f.readers.state->sent.size(), 2u) << c.name;
        const auto& fetch = f.readers.state->sent[1];
        EXPECT_EQ(fetch.cdb[0], 0xF9) << c.name;
        EXPECT_EQ(fetch.cdb[1], 0x02) << c.name;
        EXPECT_EQ(fetch.length, 18u) << c.name;
        EXPECT_EQ(fetch.native, c.native) << c.name;
        if (c.native) {
            EXPECT_EQ(fetch.cdb.size(), 8u) << c.name;
        }
        EXPECT_TRUE(f.sleeps.empty()) << c.name;  // neither the failure nor the fetch is paced
        EXPECT_TRUE(device->IsOpen()) << c.name;
    }
}

// The command and the fetch of its detail record both fail. The code is then 0x1002, the same as
// for an unknown detail code, and only the message tells the two apart.
TEST(Vr22kDevice, DetailFetchThatFailsItself) {
    DeviceFixture f;
    auto device = f.Make(false);
    f.readers.state->script[1].readerStatus = 1;
    f.readers.state->script[2].readerStatus = 1;
    CVr22kCbw identify = vr22k::Login(vr22k::LoginMode::Identify, 0, CardSetting{0, 2, 0, 512});
    const CError error = CaughtFrom([&] { device->Send(identify, nullptr, true); });
    EXPECT_EQ(error.GetCodes(), 0x1002u);
    EXPECT_EQ(error.Message(), L" Fail to get detail error.");
    EXPECT_EQ(f.readers.state->sent.size(), 2u);  // never retried
}

TEST(Vr22kDevice, GoodCommandsArePacedOnlyWhenAsked) {
    DeviceFixture f;
    f.load = 95;
    auto device = f.Make(false);
    CVr22kCbw command = vr22k::Command(0, 0);
    device->Send(command, nullptr, true);
    device->Send(command, nullptr, false);
    device->Send(command, nullptr, true);
    // The unpaced command in the middle neither sleeps nor moves the alternation on; if it did,
    // the third command would get 100 again instead of 50.
    EXPECT_EQ(f.sleeps, (std::vector<std::uint32_t>{100, 50}));
}

TEST(NativeVr22kDevice, TenCallsHundredMillisecondsApart) {
    DeviceFixture f;
    auto device = f.Make(true);
    // Calls 1 to 3 fail and the fourth succeeds. The command is sent with pacing off, so the three
    // recorded sleeps are the waits between repeats, with none after the success.
    for (std::size_t call = 1; call <= 3; ++call) f.readers.state->script[call].status = platform::Status::IoError;
    CVr22kCbw command = vr22k::Command(0, 0);
    device->Send(command, nullptr, false);
    EXPECT_EQ(f.readers.state->sent.size(), 4u);
    EXPECT_EQ(f.sleeps, (std::vector<std::uint32_t>{100, 100, 100}));

    DeviceFixture g;
    auto lost = g.Make(true);
    // Scripts more failures than the device may use up, so that stopping after ten is its own
    // decision and not the end of the script.
    for (std::size_t call = 1; call <= 20; ++call) g.readers.state->script[call].status = platform::Status::IoError;
    const CError error = CaughtFrom([&] { lost->Send(command, nullptr, true); });
    EXPECT_EQ(error.GetCodes(), ~std::uint64_t{0});
    EXPECT_EQ(error.Message(), L"[Error] : Native SCSI command.");
    EXPECT_EQ(g.readers.state->sent.size(), 10u);  // no detail fetch after a road that is gone
}

TEST(VendorVr22kDevice, ResetBothPipesAndDriverVersion) {
    DeviceFixture f;
    auto device = f.Make(false);
    device->ResetDevice();
    EXPECT_EQ(f.readers.state->pipeResets, (std::vector<int>{0, 1}));
    // One wait for the whole reset, not one per pipe. The load is 0 here, so it does not come from
    // the pause table.
    EXPECT_EQ(f.sleeps, (std::vector<std::uint32_t>{100}));
    EXPECT_EQ(device->GetDriverVersion(), 0x0102);

    // The failure is reported for the first pipe. Nothing else is changed before GetDriverVersion,
    // which then fails as well, with a message of its own.
    f.readers.state->pipeResetStatus = platform::Status::IoError;
    CError error = CaughtFrom([&] { device->ResetDevice(); });
    EXPECT_EQ(error.GetCodes(), 0x1001u);
    EXPECT_EQ(error.Message(), L"[Reader Lost] : Reset USB EP 1 pipe.");
    error = CaughtFrom([&] { device->GetDriverVersion(); });
    EXPECT_EQ(error.Message(), L"[Reader Lost] : Fail to get driver version.");

    DeviceFixture n;
    auto native = n.Make(true);
    native->ResetDevice();
    EXPECT_EQ(native->GetDriverVersion(), 0);
    EXPECT_TRUE(n.readers.state->pipeResets.empty());
}

// Counts handles: Make opens the first, Close gives it back, Open takes the second and destroying
// the device releases that one. Two opens and two closes at the end mean that none is leaked or
// closed twice.
TEST(Vr22kDevice, CloseReleasesTheHandleAndOpenTakesANewOne) {
    DeviceFixture f;
    auto device = f.Make(false);
    device->Close();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(f.readers.state->closes, 1);
    device->Open();
    EXPECT_EQ(f.readers.state->opens, 2);
    device.reset();
    EXPECT_EQ(f.readers.state->closes, 2);
}

}  // namespace
}  // namespace carvisk
