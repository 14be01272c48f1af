// SD/eMMC commands through the kernel's MMC block ioctls: building the mmc_ioc_cmd entries from the
// seam's commands is pure; the one ioctl that sends a batch (MMC_IOC_CMD or MMC_IOC_MULTI_CMD) sits behind
// MmcChannel, so its failures can be staged.
#pragma once

#include <linux/mmc/ioctl.h>

#include <span>
#include <vector>

#include "platform/platform.h"
#include "platform/sd_command.h"

namespace carvisk::platform::native {

// The kernel's entries for `commands`, or nothing when the batch is empty, too long or holds a
// command that is not allowed (IsAllowedSdCommand). Data blocks are referenced, not copied.
bool BuildMmcCommands(std::span<const SdCommand> commands, std::vector<mmc_ioc_cmd>& out);

// Where built entries go. Returns 0 or the errno of the failed ioctl.
class MmcChannel {
public:
    virtual ~MmcChannel() = default;
    virtual int SubmitAll(std::span<mmc_ioc_cmd> commands) = 0;
};

// MMC_IOC_CMD (one command) or MMC_IOC_MULTI_CMD (a batch) on an open whole mmcblk device.
class DeviceMmcChannel final : public MmcChannel {
public:
    explicit DeviceMmcChannel(int fd) : fd_(fd) {}
    int SubmitAll(std::span<mmc_ioc_cmd> commands) override;

private:
    int fd_;
};

// Build and send as one batch. InvalidArgument for a batch that is not allowed (nothing is sent);
// AccessDenied when the kernel refuses (the process lacks CAP_SYS_RAWIO); IoError when the card does
// not answer within the bounded time-outs.
Status SendSdCommands(MmcChannel& channel, std::span<const SdCommand> commands);

}  // namespace carvisk::platform::native
