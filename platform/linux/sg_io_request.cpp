/*
 * Turns a ScsiRequest into an sg_io_hdr_t, submits it through a channel and folds status, residual
 * and sense back into the same request. SendThroughSgIo runs these steps in order around one sense
 * buffer on its stack, which the header points to until ApplySgIoResult has copied it out. The
 * header also borrows the request's cdb and data buffer, so the request must stay in place until
 * the submit returns.
 */
#include "platform/linux/sg_io_request.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/native_services.h"
#include "platform/scsi_pass_through_area.h"

namespace carvisk::platform::native {

namespace {
// Host adapter and driver failures (DID_*, DRIVER_* without the DRIVER_SENSE flag).
constexpr unsigned kDriverFailureMask = 0x07;
}  // namespace

sg_io_hdr_t BuildSgIoRequest(ScsiRequest& request, unsigned char* sense, unsigned char senseSize) {
    sg_io_hdr_t header;
    std::memset(&header, 0, sizeof header);
    header.interface_id = 'S';
    switch (request.direction) {
        case ScsiDirection::In:
            header.dxfer_direction = SG_DXFER_FROM_DEV;
            break;
        case ScsiDirection::Out:
            header.dxfer_direction = SG_DXFER_TO_DEV;
            break;
        case ScsiDirection::None:
            header.dxfer_direction = SG_DXFER_NONE;
            break;
    }
    // A zero length turns an In or Out request into one without data, so direction, length and
    // pointer agree.
    const bool hasData = request.direction != ScsiDirection::None && request.transferLength != 0;
    if (!hasData) header.dxfer_direction = SG_DXFER_NONE;
    header.cmd_len = request.cdbLength > sizeof(request.cdb) ? sizeof(request.cdb) : request.cdbLength;
    header.cmdp = request.cdb;
    header.dxfer_len = hasData ? request.transferLength : 0;
    header.dxferp = hasData ? request.buffer : nullptr;
    header.mx_sb_len = senseSize;
    header.sbp = sense;
    header.timeout = EffectiveTimeoutSeconds(request.timeoutSeconds) * 1000u;
    return header;
}

Status ApplySgIoResult(const sg_io_hdr_t& header, int ioctlError, ScsiRequest& request) {
    // Cleared first, so a failed send leaves no results from an earlier use of the request.
    request.delivered = false;
    request.scsiStatus = 0;
    request.residual = 0;
    request.senseLength = 0;
    if (ioctlError != 0) {
        const Status status = StatusFromErrno(ioctlError);
        // A failed ioctl must not come out as Ok, even if its errno maps to that.
        return status == Status::Ok ? Status::IoError : status;
    }
    // A driver_status of 0x08 gives 0 under the mask and passes; 0x06 fails.
    if (header.host_status != 0 || (header.driver_status & kDriverFailureMask) != 0) return Status::IoError;
    request.delivered = true;
    request.scsiStatus = header.status;
    request.residual = header.resid > 0 ? static_cast<std::uint32_t>(header.resid) : 0u;
    std::size_t senseLength = header.sb_len_wr;
    // Capped by what the header offered, then by what the request can hold, before the copy.
    if (senseLength > header.mx_sb_len) senseLength = header.mx_sb_len;
    if (senseLength > sizeof(request.sense)) senseLength = sizeof(request.sense);
    if (senseLength != 0 && header.sbp != nullptr) std::memcpy(request.sense, header.sbp, senseLength);
    request.senseLength = static_cast<std::uint8_t>(senseLength);
    return Status::Ok;
}

int DeviceSgIoChannel::Submit(sg_io_hdr_t& header) { return ::ioctl(fd_, SG_IO, &header) == 0 ? 0 : errno; }

Status SendThroughSgIo(SgIoChannel& channel, ScsiRequest& request) {
    unsigned char sense[sizeof(request.sense)] = {};
    sg_io_hdr_t header = BuildSgIoRequest(request, sense, sizeof sense);
    const int error = channel.Submit(header);
    return ApplySgIoResult(header, error, request);
}

}  // namespace carvisk::platform::native
