/*
 * Plays the kernel's side of SG_IO for /dev/sdb: the caller's sg_io_hdr_t is turned into a
 * sim::ScsiCall, the device callback answers it, and status, residue and sense go back into the
 * same header. A planned fault either keeps the command from the device or is laid over its
 * answer. The request count, the fault window and the last time-out are shared with the test's
 * calls under one mutex.
 */
#include "sg_io_testbed.h"

#include <scsi/sg.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "system_disk_record.h"

namespace carvisk::test {
namespace {

// The first two go into the header's host_status, the last two into its driver_status; the two
// fields are separate, so the values never mix.
constexpr unsigned char kDidError = 0x07, kDidTimeOut = 0x03, kDriverError = 0x04, kDriverSense = 0x08;

// The SCSI device sits below a USB interface, and both sdb and its scsi_device record are built
// from this one path, which makes them child and parent.
constexpr const char* kDisk = "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host6/target6:0:0/6:0:0:0";

}  // namespace

SgIoTestbed::SgIoTestbed(Device device) : device_(std::move(device)) {
    testbed_ = umockdev_testbed_new();
    handler_ = umockdev_ioctl_base_new();
    // The handler keeps a bare pointer to this object, so the testbed must stay at one address
    // while ioctls can arrive.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&SgIoTestbed::OnIoctl), this);
    umockdev_testbed_attach_ioctl(testbed_, "/dev/sdb", handler_, nullptr);
    // The doubled backslash leaves a literal \n in the record, the escaped line end of an
    // attribute's value; a real newline ends the record line. The size counts 512-byte sectors:
    // 8192 make 4 MiB.
    const std::string record = SystemDiskRecord() + "P: " + kDisk +
                               "/block/sdb\nN: sdb\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/sdb\n"
                               "A: dev=8:16\\n\nA: removable=1\\n\nA: size=8192\\n\nA: ro=0\\n\n\n"
                               "P: " +
                               kDisk + "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\nA: model=SD/MMC\\n\n\n";
    umockdev_testbed_add_from_string(testbed_, record.c_str(), nullptr);
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    WriteMountInfo(root, {});
    g_free(root);
}

SgIoTestbed::~SgIoTestbed() {
    g_object_unref(handler_);
    g_object_unref(testbed_);
}

void SgIoTestbed::Plan(SgIoFault fault, int nth, int times) {
    std::lock_guard<std::mutex> lock(mutex_);
    fault_ = fault;
    // The window is inclusive and counted from the SG_IOs already seen: after 20 of them, nth 8
    // and times 10 cover requests 28 to 37. A new plan replaces the old one.
    faultFrom_ = requests_ + nth;
    faultTo_ = faultFrom_ + times - 1;
}

int SgIoTestbed::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

unsigned SgIoTestbed::LastTimeoutMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastTimeoutMs_;
}

gboolean SgIoTestbed::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* bed = static_cast<SgIoTestbed*>(self);
    // Held while the device callback runs too, so a callback that called Plan or Requests would
    // deadlock.
    std::lock_guard<std::mutex> lock(bed->mutex_);
    return bed->Handle(client) ? TRUE : FALSE;
}

bool SgIoTestbed::Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    if (request == SG_GET_VERSION_NUM) {
        UMockdevIoctlData* d = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
        const int version = 30536;
        std::memcpy(d->data, &version, sizeof version);
        umockdev_ioctl_data_unref(d);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
    }
    if (request != SG_IO) {
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return true;
    }
    // Counted before the window is checked, and failed requests count as well, so a caller's
    // retries use up the planned faults.
    ++requests_;
    const SgIoFault fault = requests_ >= faultFrom_ && requests_ <= faultTo_ ? fault_ : SgIoFault::None;
    // The ioctl itself fails here, before the header is read: its fields and lastTimeoutMs_ stay
    // as they were.
    if (fault == SgIoFault::NoDevice) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    UMockdevIoctlData* hdrData = umockdev_ioctl_data_resolve(arg, 0, sizeof(sg_io_hdr_t), nullptr);
    auto* header = reinterpret_cast<sg_io_hdr_t*>(hdrData->data);
    lastTimeoutMs_ = header->timeout;
    UMockdevIoctlData* cdb =
        umockdev_ioctl_data_resolve(hdrData, offsetof(sg_io_hdr_t, cmdp), header->cmd_len, nullptr);
    // A command without a data phase has no buffer to follow, so the pointer is resolved only for
    // a non-zero length.
    UMockdevIoctlData* data =
        header->dxfer_len != 0
            ? umockdev_ioctl_data_resolve(hdrData, offsetof(sg_io_hdr_t, dxferp), header->dxfer_len, nullptr)
            : nullptr;
    UMockdevIoctlData* sense = header->mx_sb_len != 0 ? umockdev_ioctl_data_resolve(hdrData, offsetof(sg_io_hdr_t, sbp),
                                                                                    header->mx_sb_len, nullptr)
                                                      : nullptr;

    sim::ScsiCall call;
    call.cdbLength = static_cast<std::uint8_t>(std::min<std::size_t>(header->cmd_len, sizeof call.cdb));
    std::memcpy(call.cdb, cdb->data, call.cdbLength);
    call.direction = header->dxfer_direction == SG_DXFER_FROM_DEV ? sim::DataDirection::In
                     : header->dxfer_direction == SG_DXFER_TO_DEV ? sim::DataDirection::Out
                                                                  : sim::DataDirection::None;
    // The device works directly on the resolved block, so data read from the card needs no copy
    // afterwards.
    call.buffer = data != nullptr ? data->data : nullptr;
    call.length = data != nullptr ? header->dxfer_len : 0;
    call.delivered = true;
    // A residue or driver error still runs the command, so a write changes the card even though
    // its report is altered below.
    if (fault != SgIoFault::TimeOut && fault != SgIoFault::HostError) device_(call);

    header->status = call.status;
    header->masked_status = static_cast<unsigned char>(call.status >> 1);
    header->resid = static_cast<int>(call.residual);
    header->host_status = 0;
    header->driver_status = 0;
    header->sb_len_wr = 0;
    // Sense is cut to the caller's buffer: 18 bytes into a 16-byte buffer report 16.
    if (call.senseLength != 0 && sense != nullptr) {
        header->sb_len_wr = static_cast<unsigned char>(std::min<unsigned>(call.senseLength, header->mx_sb_len));
        std::memcpy(sense->data, call.sense, header->sb_len_wr);
        header->driver_status = kDriverSense;
    }
    // Comes after the device's answer so that the fault wins: a 512-byte transfer reports a
    // residue of 256, and a driver error replaces the sense flag.
    switch (fault) {
        case SgIoFault::Residue:
            header->resid = static_cast<int>(header->dxfer_len / 2);
            break;
        case SgIoFault::HostError:
            header->host_status = kDidError;
            break;
        case SgIoFault::DriverError:
            header->driver_status = kDriverError;
            break;
        case SgIoFault::TimeOut:
            header->host_status = kDidTimeOut;
            header->duration = header->timeout;
            break;
        default:
            break;
    }
    if (!call.delivered) header->host_status = kDidError;  // the device never completed it
    // Needs the final value of all three fields; a residue alone does not set the flag.
    if (header->status != 0 || header->host_status != 0 || header->driver_status != 0) header->info |= SG_INFO_CHECK;

    if (sense != nullptr) umockdev_ioctl_data_unref(sense);
    if (data != nullptr) umockdev_ioctl_data_unref(data);
    umockdev_ioctl_data_unref(cdb);
    umockdev_ioctl_data_unref(hdrData);
    // The ioctl returns 0 even for a failed command, whose failure shows only in the header.
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
}

}  // namespace carvisk::test
