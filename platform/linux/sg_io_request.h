// SCSI requests through the SG_IO ioctl: building the sg_io_hdr from the seam's request and reading
// its outcome back are pure; the ioctl itself sits behind SgIoChannel so its failures can be staged.
#pragma once

#include <scsi/sg.h>

#include "platform/platform.h"

namespace carvisk::platform::native {

// The header for `request`; cdb, data buffer and `sense` (senseSize bytes) are referenced, not copied.
sg_io_hdr_t BuildSgIoRequest(ScsiRequest& request, unsigned char* sense, unsigned char senseSize);

// Folds the ioctl's outcome into the request. `ioctlError` is 0 when the ioctl returned 0, else errno.
// Ok exactly when the command reached the device and came back: the host adapter and the driver
// reported no failure (a CHECK CONDITION with sense data counts as delivered).
Status ApplySgIoResult(const sg_io_hdr_t& header, int ioctlError, ScsiRequest& request);

// Where a built header goes. Returns 0 or the errno of the failed ioctl.
class SgIoChannel {
public:
    virtual ~SgIoChannel() = default;
    virtual int Submit(sg_io_hdr_t& header) = 0;
};

// The ioctl on an open device.
class DeviceSgIoChannel final : public SgIoChannel {
public:
    explicit DeviceSgIoChannel(int fd) : fd_(fd) {}
    int Submit(sg_io_hdr_t& header) override;

private:
    int fd_;
};

// Build, submit, read back.
Status SendThroughSgIo(SgIoChannel& channel, ScsiRequest& request);

}  // namespace carvisk::platform::native
