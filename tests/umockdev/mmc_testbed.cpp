/*
 * Puts one simulated card behind a mocked /dev/mmcblk0. The constructor describes the card in
 * sysfs attributes and attaches an ioctl handler to the node. An ioctl on it reaches OnIoctl,
 * which takes the lock and calls Handle; that logs the request, fetches the command entries and
 * their data blocks from the client, lets the card answer the batch and completes the call with a
 * matching errno. Requests hands the log to the tests.
 */
#include "mmc_testbed.h"

#include <linux/mmc/ioctl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "system_disk_record.h"

namespace carvisk::test {
namespace {

constexpr const char* kCard = "/devices/platform/fe320000.mmc/mmc_host/mmc0/mmc0:aaaa";
// Handle passes just these two opcodes on to the card.
constexpr unsigned kSendExtCsd = 8;
constexpr unsigned kGenCmd = 56;

// An empty value yields no line, so the card lacks that attribute instead of showing an empty one.
std::string Attribute(const char* name, const std::string& value) {
    return value.empty() ? std::string() : std::string("A: ") + name + "=" + value + "\\n\n";
}

// The simulated card's view of one kernel entry; its data block as resolved from the client.
sim::SimSdCard::Command CommandOf(const mmc_ioc_cmd& entry, std::uint8_t* data) {
    // Opcode 8 gives 2 whatever its write flag; otherwise a set write flag gives 1 and a clear one
    // 0.
    const int kind = entry.opcode == kSendExtCsd ? 2 : entry.write_flag != 0 ? 1 : 0;
    return {kind, entry.arg, data, entry.postsleep_min_us};
}

}  // namespace

MmcTestbed::MmcTestbed(std::shared_ptr<sim::SimSdCard> card) : card_(std::move(card)) {
    testbed_ = umockdev_testbed_new();
    handler_ = umockdev_ioctl_base_new();
    // The handler keeps a bare pointer to this object, which must stay at its address while ioctls
    // can arrive.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&MmcTestbed::OnIoctl), this);
    umockdev_testbed_attach_ioctl(testbed_, "/dev/mmcblk0", handler_, nullptr);
    const sim::SdCardSettings& s = card_->Settings();
    const std::string record = SystemDiskRecord() + "P: " + kCard + "\nE: SUBSYSTEM=mmc\n" +
                               Attribute("type", s.isMmc ? "MMC" : "SD") + Attribute("cid", s.cidHex) +
                               Attribute("csd", s.csdHex) + Attribute("life_time", s.lifeTime) +
                               Attribute("pre_eol_info", s.preEolInfo) + "\nP: " + kCard +
                               "/block/mmcblk0\nN: mmcblk0\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\n"
                               "E: DEVNAME=/dev/mmcblk0\nA: dev=179:0\\n\nA: size=62333952\\n\n\n";
    umockdev_testbed_add_from_string(testbed_, record.c_str(), nullptr);
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    WriteMountInfo(root, {});
    g_free(root);
}

MmcTestbed::~MmcTestbed() {
    g_object_unref(handler_);
    g_object_unref(testbed_);
}

void MmcTestbed::Add(const std::string& record) { umockdev_testbed_add_from_string(testbed_, record.c_str(), nullptr); }

// Returns a copy made under the lock, so an ioctl handled meanwhile cannot change it.
std::vector<unsigned long> MmcTestbed::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

gboolean MmcTestbed::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto* bed = static_cast<MmcTestbed*>(self);
    // Held for the whole of Handle, so the card sees one batch at a time and the log keeps their
    // order.
    std::lock_guard lock(bed->mutex_);
    bed->Handle(client);
    return TRUE;
}

void MmcTestbed::Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    // Logged before any check, so a malformed or unknown request shows up in Requests too.
    requests_.push_back(request);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::vector<UMockdevIoctlData*> resolved;
    std::vector<sim::SimSdCard::Command> batch;
    const auto entry = [&](UMockdevIoctlData* holder, std::size_t offset) {
        auto* cmd = reinterpret_cast<mmc_ioc_cmd*>(holder->data + offset);
        // The offset is that of the pointer field inside the entry; umockdev follows it into the
        // client's memory. Widening blksz first keeps the product from wrapping at 32 bits.
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(holder, offset + offsetof(mmc_ioc_cmd, data_ptr),
                                                              std::size_t{cmd->blksz} * cmd->blocks, nullptr);
        if (data == nullptr) return false;
        // Stored before the opcode check, so a rejected entry's data is still released at the end.
        resolved.push_back(data);
        if (cmd->opcode != kGenCmd && cmd->opcode != kSendExtCsd) return false;  // no other command is answered
        batch.push_back(CommandOf(*cmd, data->data));
        return true;
    };
    bool wellFormed = false;
    if (request == MMC_IOC_CMD) {
        UMockdevIoctlData* one = umockdev_ioctl_data_resolve(arg, 0, sizeof(mmc_ioc_cmd), nullptr);
        resolved.push_back(one);
        wellFormed = one != nullptr && entry(one, 0);
    } else if (request == MMC_IOC_MULTI_CMD) {
        // A batch as the road sends one: two entries (data is resolved once, at its full size, so the
        // array is taken at the road's largest batch and its count checked against it).
        constexpr std::uint64_t kEntries = 2;
        // With an 8-byte header and 72-byte entries this takes 152 bytes, and the second entry
        // starts at 80.
        UMockdevIoctlData* all =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(mmc_ioc_multi_cmd) + kEntries * sizeof(mmc_ioc_cmd), nullptr);
        resolved.push_back(all);
        // A failed resolve counts as 0 entries and so ends as EINVAL, like any count other than
        // two.
        const std::uint64_t count = all != nullptr ? reinterpret_cast<mmc_ioc_multi_cmd*>(all->data)->num_of_cmds : 0;
        wellFormed = count == kEntries;
        for (std::uint64_t i = 0; wellFormed && i < count; ++i) {
            wellFormed = entry(all, sizeof(mmc_ioc_multi_cmd) + i * sizeof(mmc_ioc_cmd));
        }
    } else {
        // Nothing has been resolved on this path, so returning early skips no release.
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
        return;
    }
    // Stands when the request is malformed; the card is not asked then.
    int error = EINVAL;
    if (wellFormed) {
        switch (card_->Answer(batch)) {
            case sim::SdCommandOutcome::Answered:
                error = 0;
                break;
            case sim::SdCommandOutcome::NoAnswer:
            case sim::SdCommandOutcome::TimedOut:
                error = ETIMEDOUT;  // what the host driver reports for a command without a response
                break;
            case sim::SdCommandOutcome::Refused:
                error = EPERM;  // the block layer's answer without CAP_SYS_RAWIO
                break;
        }
    }
    // Goes backwards so that data blocks are released before the entry they were resolved from.
    // Failed resolves were stored as null and are skipped.
    for (auto it = resolved.rbegin(); it != resolved.rend(); ++it) {
        if (*it != nullptr) umockdev_ioctl_data_unref(*it);
    }
    umockdev_ioctl_client_complete(client, error == 0 ? 0 : -1, error);
}

}  // namespace carvisk::test
