// A SCSI disk node in a umockdev testbed (/dev/sdb, a card reader's disk with its sysfs) whose SG_IO
// ioctls reach a simulated device: the ordinary drive or the vendor reader's native road answer the
// command, and the testbed adds what the host adapter and the driver say. Runs only inside
// umockdev's preload.
#pragma once

#include <umockdev.h>

#include <cstdint>
#include <functional>
#include <mutex>

#include "sim/scsi_call.h"

namespace carvisk::test {

// What the next SG_IO meets besides the device's own answer.
enum class SgIoFault {
    None,
    Residue,      // the device moves half the data phase
    HostError,    // the host adapter fails the command (DID_ERROR)
    DriverError,  // the driver fails it (DRIVER_ERROR)
    TimeOut,      // nothing came back within the request's time-out (DID_TIME_OUT)
    NoDevice,     // the reader is gone: the ioctl itself fails (ENODEV)
};

class SgIoTestbed {
public:
    using Device = std::function<void(sim::ScsiCall&)>;
    explicit SgIoTestbed(Device device);
    ~SgIoTestbed();
    SgIoTestbed(const SgIoTestbed&) = delete;
    SgIoTestbed& operator=(const SgIoTestbed&) = delete;

    // For `times` SG_IOs from the `nth` on, counted from now (1 = the next one).
    void Plan(SgIoFault fault, int nth = 1, int times = 1);
    int Requests() const;
    unsigned LastTimeoutMs() const;

private:
    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    bool Handle(UMockdevIoctlClient* client);

    Device device_;
    UMockdevTestbed* testbed_ = nullptr;
    UMockdevIoctlBase* handler_ = nullptr;
    mutable std::mutex mutex_;
    int requests_ = 0;
    int faultFrom_ = 0;
    int faultTo_ = 0;
    SgIoFault fault_ = SgIoFault::None;
    unsigned lastTimeoutMs_ = 0;
};

}  // namespace carvisk::test
