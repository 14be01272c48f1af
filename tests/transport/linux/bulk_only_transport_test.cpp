// The bulk-only exchange of the vendor reader's Linux road over a scripted channel: every way the
// wrapper, the data phase and the status wrapper can go wrong, and what the exchange does then.
#include "platform/linux/bulk_only_transport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/linux/usb_reader_device.h"

namespace carvisk::platform::native {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One scripted answer to a bulk transfer. A plain `{}` is a success that moves everything. A bare
// outcome keeps `moved` at -1, so `{UsbOutcome::Stall}` on the 31-byte wrapper still reports 31
// bytes sent, and the exchange has to go by the outcome rather than the count.
struct Step {
    Step() = default;
    Step(UsbOutcome o, Bytes bytes = {}, std::int64_t n = -1) : outcome(o), in(std::move(bytes)), moved(n) {}
    UsbOutcome outcome = UsbOutcome::Ok;
    Bytes in;                 // what an in transfer delivers
    // Needed when the count must differ from the default: 20 makes the 31-byte wrapper write a
    // short one although its outcome is Ok.
    std::int64_t moved = -1;  // -1: everything asked (out) or everything delivered (in)
};

// Plays `steps` front to back and logs each call with its length in `calls`. Only bulk transfers
// consume a step; clears and resets answer from the two outcome fields, so a row lists transfers
// alone and recovery calls do not shift it.
class ScriptedChannel final : public BulkOnlyChannel {
public:
    std::deque<Step> steps;
    std::string calls;
    UsbOutcome clearOutcome = UsbOutcome::Ok;
    UsbOutcome resetOutcome = UsbOutcome::Ok;

    // The bytes sent are not looked at, only their length. The wait is checked here for out
    // transfers; BulkIn ignores its own.
    UsbOutcome BulkOut(const std::uint8_t*, std::uint32_t length, std::uint32_t& transferred,
                       std::uint32_t timeoutMs) override {
        calls += "out" + std::to_string(length) + " ";
        EXPECT_EQ(timeoutMs, kBulkTimeoutMs);
        const Step step = Next();
        transferred = step.moved < 0 ? length : static_cast<std::uint32_t>(step.moved);
        return step.outcome;
    }
    UsbOutcome BulkIn(std::uint8_t* data, std::uint32_t length, std::uint32_t& transferred, std::uint32_t) override {
        calls += "in" + std::to_string(length) + " ";
        const Step step = Next();
        // Clipped to the requested length, so a row with too many bytes cannot write past the
        // caller's buffer.
        const std::size_t n = std::min<std::size_t>(step.in.size(), length);
        std::copy_n(step.in.begin(), n, data);
        // An explicit `moved` changes the reported count only; the bytes copied stay the same.
        transferred = step.moved < 0 ? static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(step.moved);
        return step.outcome;
    }
    // The answer is the same for both endpoints and for the whole life of the channel. A test that
    // makes the clear after a stall fail therefore makes the clears inside the recovery fail too.
    UsbOutcome ClearHalt(bool in) override {
        calls += in ? "clear-in " : "clear-out ";
        return clearOutcome;
    }
    UsbOutcome MassStorageReset() override {
        calls += "reset ";
        return resetOutcome;
    }

private:
    Step Next() {
        // An exchange that asks for more transfers than the row lists meets a silent reader,
        // instead of reading the front of an empty deque, which is undefined.
        if (steps.empty()) return {UsbOutcome::Timeout, {}, 0};
        Step step = steps.front();
        steps.pop_front();
        return step;
    }
};

// Bytes 8 to 11 are the data length, lowest byte first: 00 02 00 00 is 512, the length the tests
// pass beside it. Bytes 4 to 7 are the tag, which Csw() repeats, so the two must change together.
// The 15 bytes not listed are zero.
constexpr std::uint8_t kCbw[31] = {'U',  'S',  'B',  'C',  0x08, 0x90, 0xF1, 0x81,
                                   0x00, 0x02, 0x00, 0x00, 0x80, 0,    12,   0xFA};

// Builds the 13-byte status wrapper: signature, tag, residue, status. The defaults answer kCbw
// correctly, and the last two parameters each spoil one field while the rest stays valid.
// `signature` needs at least four characters.
Bytes Csw(std::uint32_t residue, std::uint8_t status, const char* signature = "USBS", std::uint8_t tag0 = 0x08) {
    Bytes csw = {std::uint8_t(signature[0]),
                 std::uint8_t(signature[1]),
                 std::uint8_t(signature[2]),
                 std::uint8_t(signature[3]),
                 tag0,
                 0x90,
                 0xF1,
                 0x81};
    // Lowest byte first: a residue of 412 (0x19C) becomes 9C 01 00 00.
    for (int i = 0; i < 4; ++i) csw.push_back(static_cast<std::uint8_t>(residue >> (8 * i)));
    csw.push_back(status);
    return csw;
}

// Twelve bytes that are otherwise valid, so the length is the sole reason to refuse them.
Bytes ShortCsw() {
    Bytes csw = Csw(0, 0);
    csw.pop_back();
    return csw;
}

// The order matters as much as the calls: the reset comes first, then bulk-in, then bulk-out. The
// trailing space lets it be appended to a log.
const std::string kRecovery = "reset clear-in clear-out ";

// `status` tells whether the exchange worked, `readerStatus` what the reader said about the
// command. They are independent: a stalled data phase with a valid wrapper of status 1 is Ok and
// 1. Rows that end without a usable wrapper expect 1, so a failed exchange cannot look like a
// command that succeeded.
struct Case {
    const char* name;
    std::vector<Step> steps;
    Status status;
    std::uint8_t readerStatus;
    std::uint32_t transferred, residue;
    // Stricter than the two statuses: 500 bytes with a residue of 12 gives Ok and 0, yet does not
    // pass as a 512-byte read.
    bool passed;
    std::string calls;
};

TEST(BulkOnlyTransport, ExchangesOfA512ByteRead) {
    const Bytes data(512, 0x5A);
    // The status phase forgives one stall and one zero-length packet, counted separately: a row
    // with one of each reads three times and succeeds, while two of the same kind end in recovery.
    // Several failing rows keep a good wrapper as their last step, so one retry too many would
    // find it and show up as a success.
    const Case cases[] = {
        {"normal",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, Csw(0, 0)}},
         Status::Ok,
         0,
         512,
         0,
         true,
         "out31 in512 in13 "},
        // A reader that stalls the wrapper did not take it: resending it would run on a reader in an
        // unknown state, so the command ends in reset recovery.
        {"stalled wrapper", {{UsbOutcome::Stall}}, Status::IoError, 1, 0, 0, false, "out31 " + kRecovery},
        {"short status wrapper",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, ShortCsw()}},
         Status::IoError,
         1,
         512,
         0,
         false,
         "out31 in512 in13 " + kRecovery},
        {"wrong signature",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, Csw(0, 0, "USBC")}},
         Status::IoError,
         1,
         512,
         0,
         false,
         "out31 in512 in13 " + kRecovery},
        {"wrong tag",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, Csw(0, 0, "USBS", 0x09)}},
         Status::IoError,
         1,
         512,
         0,
         false,
         "out31 in512 in13 " + kRecovery},
        {"stall on the data phase",
         {{}, {UsbOutcome::Stall, Bytes(100, 1)}, {UsbOutcome::Ok, Csw(412, 1)}},
         Status::Ok,
         1,
         100,
         412,
         false,
         "out31 in512 clear-in in13 "},
        {"stall on the status once",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Stall}, {UsbOutcome::Ok, Csw(0, 0)}},
         Status::Ok,
         0,
         512,
         0,
         true,
         "out31 in512 in13 clear-in in13 "},
        {"stall on the status twice",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Stall}, {UsbOutcome::Stall}, {UsbOutcome::Ok, Csw(0, 0)}},
         Status::IoError,
         1,
         512,
         0,
         false,
         "out31 in512 in13 clear-in in13 " + kRecovery},
        {"zero-length packet before the status",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, {}, 0}, {UsbOutcome::Ok, Csw(0, 0)}},
         Status::Ok,
         0,
         512,
         0,
         true,
         "out31 in512 in13 in13 "},
        {"zero-length packets in place of the status",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, {}, 0}, {UsbOutcome::Ok, {}, 0}, {UsbOutcome::Ok, Csw(0, 0)}},
         Status::IoError,
         1,
         512,
         0,
         false,
         "out31 in512 in13 in13 " + kRecovery},
        {"zero-length packet, then a stalled status",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, {}, 0}, {UsbOutcome::Stall}, {UsbOutcome::Ok, Csw(0, 0)}},
         Status::Ok,
         0,
         512,
         0,
         true,
         "out31 in512 in13 in13 clear-in in13 "},
        {"phase error",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, Csw(0, 2)}},
         Status::Ok,
         2,
         512,
         0,
         false,
         "out31 in512 in13 " + kRecovery},
        {"residue left over",
         {{}, {UsbOutcome::Ok, Bytes(500, 1)}, {UsbOutcome::Ok, Csw(12, 0)}},
         Status::Ok,
         0,
         500,
         12,
         false,
         "out31 in512 in13 "},
        {"residue beyond the data phase",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, Csw(513, 0)}},
         Status::IoError,
         1,
         512,
         0,
         false,
         "out31 in512 in13 " + kRecovery},
        {"time-out on the data phase",
         {{}, {UsbOutcome::Timeout, {}, 0}},
         Status::IoError,
         1,
         0,
         0,
         false,
         "out31 in512 " + kRecovery},
        {"time-out on the status",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Timeout, {}, 0}},
         Status::IoError,
         1,
         512,
         0,
         false,
         "out31 in512 in13 " + kRecovery},
        {"short wrapper write", {{UsbOutcome::Ok, {}, 20}}, Status::IoError, 1, 0, 0, false, "out31 " + kRecovery},
        {"reader unplugged", {{}, {UsbOutcome::NoDevice, {}, 0}}, Status::NotFound, 1, 0, 0, false, "out31 in512 "},
    };
    // Each row gets a fresh channel, as steps left over from one row would answer the next.
    for (const Case& c : cases) {
        ScriptedChannel channel;
        channel.steps.assign(c.steps.begin(), c.steps.end());
        Bytes buffer(512);
        CommandBlockResult result;
        EXPECT_EQ(BulkOnlyCommand(channel, kCbw, buffer.data(), 512, true, result), c.status) << c.name;
        EXPECT_EQ(result.status, c.readerStatus) << c.name;
        EXPECT_EQ(result.transferred, c.transferred) << c.name;
        EXPECT_EQ(result.residue, c.residue) << c.name;
        EXPECT_EQ(result.Passed(512), c.passed) << c.name;
        // Steps left unread are not reported; this log is what shows a missing, extra or misplaced
        // call.
        EXPECT_EQ(channel.calls, c.calls) << c.name;
    }
}

TEST(BulkOnlyTransport, CommandWithoutDataAndWrite) {
    ScriptedChannel channel;
    channel.steps = {{}, {UsbOutcome::Ok, Csw(0, 0)}};
    CommandBlockResult result;
    std::uint8_t none[31] = {};
    std::copy(std::begin(kCbw), std::end(kCbw), none);
    // Byte 9 holds the 0x02 of 512, the one non-zero length byte, so clearing it makes the length
    // 0 and matches the null buffer passed below.
    none[9] = 0;  // no data phase
    EXPECT_EQ(BulkOnlyCommand(channel, none, nullptr, 0, false, result), Status::Ok);
    EXPECT_TRUE(result.Passed(0));
    EXPECT_EQ(channel.calls, "out31 in13 ");

    ScriptedChannel writer;
    // A stalled write clears bulk-out, not bulk-in, and the status is still read. The wrapper then
    // reports all 512 bytes as residue with status 1: the exchange is Ok although the command
    // failed.
    writer.steps = {{}, {UsbOutcome::Stall, {}, 0}, {UsbOutcome::Ok, Csw(512, 1)}};
    Bytes data(512);
    EXPECT_EQ(BulkOnlyCommand(writer, kCbw, data.data(), 512, false, result), Status::Ok);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(writer.calls, "out31 out512 clear-out in13 ");
}

TEST(BulkOnlyTransport, PipeResetsAreResetRecovery) {
    auto channel = std::make_unique<ScriptedChannel>();
    // The device owns the channel after the move; this pointer is good only while `device` lives.
    ScriptedChannel* script = channel.get();
    auto device = MakeBulkOnlyDriverRoad(std::move(channel));
    // "EP 1" is the whole reset recovery, bulk-in cleared before bulk-out; "EP 2" the in endpoint.
    EXPECT_EQ(device->ResetPipe(0), Status::Ok);
    EXPECT_EQ(script->calls, kRecovery);
    // Emptied so that the next comparison sees the second reset alone.
    script->calls.clear();
    EXPECT_EQ(device->ResetPipe(1), Status::Ok);
    EXPECT_EQ(script->calls, "clear-in ");
    script->clearOutcome = UsbOutcome::Error;
    EXPECT_EQ(device->ResetPipe(1), Status::IoError);
    std::uint32_t version = 0;
    EXPECT_EQ(device->DriverVersion(version), Status::NotSupported);
}

// Every clear-halt and reset answers: a failed one is never taken for a cleared pipe.
TEST(BulkOnlyTransport, ClearHaltAndResetResultsAreChecked) {
    // Hides the outer Case: these rows add the outcomes of the clear and the reset and leave out
    // the byte counts.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        UsbOutcome clear, reset;
        Status status;
        std::string calls;
    };
    const Bytes data(512, 0x5A);
    // A failed clear leads to recovery, but a reader that is gone while clearing ends the exchange
    // at once with NotFound. Once begun, the recovery makes all three calls even when the reset
    // fails. Its result counts as well: a phase error is Ok with status 2 after a good recovery,
    // but IoError when the reset fails.
    const Case cases[] = {
        {"data stall not cleared",
         {{}, {UsbOutcome::Stall, Bytes(100, 1)}, {UsbOutcome::Ok, Csw(412, 1)}},
         UsbOutcome::Error,
         UsbOutcome::Ok,
         Status::IoError,
         "out31 in512 clear-in " + kRecovery},
        {"status stall not cleared",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Stall}, {UsbOutcome::Ok, Csw(0, 0)}},
         UsbOutcome::Error,
         UsbOutcome::Ok,
         Status::IoError,
         "out31 in512 in13 clear-in " + kRecovery},
        {"reader gone while clearing",
         {{}, {UsbOutcome::Stall, Bytes(100, 1)}},
         UsbOutcome::NoDevice,
         UsbOutcome::Ok,
         Status::NotFound,
         "out31 in512 clear-in "},
        {"reader gone in the recovery",
         {{}, {UsbOutcome::Timeout, {}, 0}},
         UsbOutcome::Ok,
         UsbOutcome::NoDevice,
         Status::NotFound,
         "out31 in512 " + kRecovery},
        {"phase error without a recovery",
         {{}, {UsbOutcome::Ok, data}, {UsbOutcome::Ok, Csw(0, 2)}},
         UsbOutcome::Ok,
         UsbOutcome::Error,
         Status::IoError,
         "out31 in512 in13 " + kRecovery},
    };
    for (const Case& c : cases) {
        ScriptedChannel channel;
        channel.steps.assign(c.steps.begin(), c.steps.end());
        channel.clearOutcome = c.clear;
        channel.resetOutcome = c.reset;
        Bytes buffer(512);
        CommandBlockResult result;
        EXPECT_EQ(BulkOnlyCommand(channel, kCbw, buffer.data(), 512, true, result), c.status) << c.name;
        // No row may pass, whatever the wrapper says: in the second one a good wrapper is still
        // waiting behind the stall.
        EXPECT_FALSE(result.Passed(512)) << c.name;
        EXPECT_EQ(channel.calls, c.calls) << c.name;
    }
}

}  // namespace
}  // namespace carvisk::platform::native
