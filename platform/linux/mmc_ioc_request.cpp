/*
 * Turns a batch of SdCommand into the kernel's entries and hands them over in one ioctl.
 * SendSdCommands has the whole batch checked and built before it touches the channel, so one
 * refused command keeps all the others from the card. The entries point into the callers' data
 * blocks, which must stay alive until SubmitAll returns.
 */
#include "platform/linux/mmc_ioc_request.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/linux/native_services.h"

namespace carvisk::platform::native {
namespace {

// The response and command-type bits of linux/mmc/core.h, which is not a user-space header.
constexpr unsigned kRspPresent = 1u << 0;
constexpr unsigned kRspCrc = 1u << 2;
constexpr unsigned kRspOpcode = 1u << 4;
constexpr unsigned kCmdAdtc = 1u << 5;
constexpr unsigned kRspSpiS1 = 1u << 7;
// Comes to 0xB5: 0x15 for the R1 response, 0x20 for a command with a data transfer, 0x80 for the
// SPI status. Reads and writes share it; write_flag gives the direction.
constexpr unsigned kFlagsR1Adtc = kRspSpiS1 | kRspPresent | kRspCrc | kRspOpcode | kCmdAdtc;

constexpr unsigned kGenCmd = 56;
constexpr unsigned kSendExtCsd = 8;

}  // namespace

bool BuildMmcCommands(std::span<const SdCommand> commands, std::vector<mmc_ioc_cmd>& out) {
    out.clear();
    if (commands.empty() || commands.size() > kMaxSdBatch) return false;
    for (const SdCommand& command : commands) {
        if (!IsAllowedSdCommand(command)) return false;
        mmc_ioc_cmd& entry = out.emplace_back();
        // Fields not set below stay zero, is_acmd among them, so the kernel sends no CMD55 ahead
        // of the command.
        std::memset(&entry, 0, sizeof entry);
        entry.opcode = command.kind == SdCommandKind::SendExtCsd ? kSendExtCsd : kGenCmd;
        entry.arg = command.arg;
        entry.write_flag = command.kind == SdCommandKind::GenCmdWrite ? 1 : 0;
        entry.flags = kFlagsR1Adtc;
        entry.blksz = kSdDataBlockSize;
        entry.blocks = 1;
        // The kernel takes a range for this sleep; equal ends pin it to the command's own pause.
        entry.postsleep_min_us = command.pauseAfterMicroseconds;
        entry.postsleep_max_us = command.pauseAfterMicroseconds;
        entry.cmd_timeout_ms = kSdCommandTimeoutMilliseconds;
        entry.data_timeout_ns = kSdDataTimeoutNanoseconds;
        mmc_ioc_cmd_set_data(entry, command.data);
    }
    return true;
}

int DeviceMmcChannel::SubmitAll(std::span<mmc_ioc_cmd> commands) {
    // One command alone goes as MMC_IOC_CMD; steps that must not be split, as one MMC_IOC_MULTI_CMD.
    if (commands.size() == 1) return ioctl(fd_, MMC_IOC_CMD, commands.data()) == 0 ? 0 : errno;
    // mmc_ioc_multi_cmd ends in a flexible array of entries.
    const std::size_t size = sizeof(mmc_ioc_multi_cmd) + commands.size() * sizeof(mmc_ioc_cmd);
    const std::unique_ptr<void, decltype(&std::free)> buffer(std::calloc(1, size), &std::free);
    if (!buffer) return ENOMEM;
    auto* multi = static_cast<mmc_ioc_multi_cmd*>(buffer.get());
    multi->num_of_cmds = commands.size();
    // The kernel writes the card's responses into this copy, which is freed on return, so the
    // caller's entries do not receive them; a single command's entry does.
    std::memcpy(multi->cmds, commands.data(), commands.size() * sizeof(mmc_ioc_cmd));
    return ioctl(fd_, MMC_IOC_MULTI_CMD, multi) == 0 ? 0 : errno;
}

Status SendSdCommands(MmcChannel& channel, std::span<const SdCommand> commands) {
    std::vector<mmc_ioc_cmd> entries;
    if (!BuildMmcCommands(commands, entries)) return Status::InvalidArgument;
    const int error = channel.SubmitAll(entries);
    if (error == ETIMEDOUT) return Status::IoError;
    return StatusFromErrno(error);
}

}  // namespace carvisk::platform::native
