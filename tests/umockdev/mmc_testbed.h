// A card in a built-in slot in a umockdev testbed: /dev/mmcblk0 below an MMC card device whose sysfs
// attributes (type, cid, csd, and an eMMC's life_time and pre_eol_info) are a simulated card's, and
// whose MMC_IOC_CMD and MMC_IOC_MULTI_CMD ioctls that card answers, with the data blocks resolved
// through each command's data_ptr. Runs only inside umockdev's preload.
#pragma once

#include <umockdev.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sd_card.h"

namespace carvisk::test {

class MmcTestbed {
public:
    explicit MmcTestbed(std::shared_ptr<sim::SimSdCard> card);
    ~MmcTestbed();
    MmcTestbed(const MmcTestbed&) = delete;
    MmcTestbed& operator=(const MmcTestbed&) = delete;

    // More devices beside the card, as umockdev records ("P: ...\nN: ...\n...").
    void Add(const std::string& record);

    // Every ioctl request number the node received, in order.
    std::vector<unsigned long> Requests() const;

private:
    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    void Handle(UMockdevIoctlClient* client);

    std::shared_ptr<sim::SimSdCard> card_;
    UMockdevTestbed* testbed_ = nullptr;
    UMockdevIoctlBase* handler_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<unsigned long> requests_;
};

}  // namespace carvisk::test
