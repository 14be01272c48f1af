/*
 * Checks how SD commands become MMC ioctl entries and how the answer comes back, without a card. A
 * batch goes through SendSdCommands to a channel that keeps a copy of the entries and returns a
 * chosen errno. The tests then compare the entries field by field, or make sure that a refused
 * batch never reached the channel. One test calls BuildMmcCommands directly, as it needs no
 * answer.
 */
#include "platform/linux/mmc_ioc_request.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace carvisk::platform::native {
namespace {

// Records what would reach the kernel, in one call per batch, and answers with a staged errno.
class StagedChannel final : public MmcChannel {
public:
    int error = 0;
    std::vector<std::vector<mmc_ioc_cmd>> calls;
    // The entries are copied because the span only borrows them from the caller. Zero means
    // success, anything else is a positive errno.
    int SubmitAll(std::span<mmc_ioc_cmd> commands) override {
        calls.emplace_back(commands.begin(), commands.end());
        return error;
    }
};

TEST(MmcIocRequest, ATwoStepBatchIsOneCallWithBoundedWaits) {
    std::uint8_t request[kSdDataBlockSize] = {};
    std::uint8_t answer[kSdDataBlockSize] = {};
    // The lowest bit of the argument must agree with the kind: 0x10 is even for the write, 0x21
    // odd for the read. The write also asks for a pause of 250,000 microseconds before the next
    // command.
    const SdCommand batch[] = {
        {SdCommandKind::GenCmdWrite, 0x10, request, 250'000},
        {SdCommandKind::GenCmdRead, 0x21, answer, 0},
    };
    StagedChannel channel;

    ASSERT_EQ(SendSdCommands(channel, batch), Status::Ok);

    // Two calls would let other users of the card in between the write and its read.
    ASSERT_EQ(channel.calls.size(), 1u);
    const std::vector<mmc_ioc_cmd>& sent = channel.calls[0];
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].opcode, 56u);
        EXPECT_EQ(sent[i].arg, batch[i].arg);
        // 0x80 is the SPI part, 0x15 the native R1 part and 0x20 the ADTC type; together they make
        // 0xB5.
        EXPECT_EQ(sent[i].flags, 0xB5u);  // R1 (SPI and native), ADTC
        EXPECT_EQ(sent[i].blksz, 512u);
        EXPECT_EQ(sent[i].blocks, 1u);
        EXPECT_EQ(sent[i].cmd_timeout_ms, 1000u);
        EXPECT_EQ(sent[i].data_timeout_ns, 1'000'000'000u);
        EXPECT_EQ(sent[i].data_ptr, reinterpret_cast<std::uintptr_t>(batch[i].data));
    }
    EXPECT_EQ(sent[0].write_flag, 1);
    EXPECT_EQ(sent[1].write_flag, 0);
    // Minimum and maximum are equal, so the requested pause is passed on exactly.
    EXPECT_EQ(sent[0].postsleep_min_us, 250'000u);
    EXPECT_EQ(sent[0].postsleep_max_us, 250'000u);
    EXPECT_EQ(sent[1].postsleep_max_us, 0u);
}

TEST(MmcIocRequest, ExtCsdIsCommand8WithoutArgument) {
    std::uint8_t extCsd[kSdDataBlockSize];
    const SdCommand read{SdCommandKind::SendExtCsd, 0, extCsd, 0};
    std::vector<mmc_ioc_cmd> entries;
    ASSERT_TRUE(BuildMmcCommands(std::span(&read, 1), entries));
    EXPECT_EQ(entries[0].opcode, 8u);
    EXPECT_EQ(entries[0].write_flag, 0);
}

TEST(MmcIocRequest, NothingIsSentOfABatchThatIsNotAllowed) {
    std::uint8_t data[kSdDataBlockSize];
    const SdCommand read{SdCommandKind::GenCmdRead, 0x21, data, 0};
    // Apart from the empty batch and the one of three, each row breaks one rule in an otherwise
    // valid command. The row with the long pause ends in a valid read, which must not be sent on
    // its own either.
    const std::vector<std::vector<SdCommand>> refused = {
        {},
        {read, read, read},
        {{SdCommandKind::GenCmdRead, 0x10, data, 0}},   // a read whose direction bit says write
        {{SdCommandKind::GenCmdWrite, 0x21, data, 0}},  // and the other way round
        {{SdCommandKind::SendExtCsd, 1, data, 0}},
        {{SdCommandKind::GenCmdRead, 0x21, nullptr, 0}},
        {{SdCommandKind::GenCmdWrite, 0x10, data, 1'000'001}, read},  // an unbounded pause
        {{static_cast<SdCommandKind>(7), 0x21, data, 0}},
    };
    for (const std::vector<SdCommand>& batch : refused) {
        StagedChannel channel;
        EXPECT_EQ(SendSdCommands(channel, batch), Status::InvalidArgument) << batch.size();
        EXPECT_TRUE(channel.calls.empty());
    }
}

TEST(MmcIocRequest, TheKernelsRefusalsMapToStatus) {
    std::uint8_t data[kSdDataBlockSize];
    const SdCommand read{SdCommandKind::GenCmdRead, 0x110005F9, data, 0};
    const std::pair<int, Status> cases[] = {
        {EPERM, Status::AccessDenied},   // no CAP_SYS_RAWIO
        {ETIMEDOUT, Status::IoError},    // busy until the time-out
        {EILSEQ, Status::IoError},       // a CRC error on the bus
        {ENOTTY, Status::NotSupported},  // not an MMC block device
    };
    // The errno is printed on failure to tell the rows apart.
    for (const auto& [error, status] : cases) {
        StagedChannel channel;
        channel.error = error;
        EXPECT_EQ(SendSdCommands(channel, std::span(&read, 1)), status) << error;
    }
}

}  // namespace
}  // namespace carvisk::platform::native
