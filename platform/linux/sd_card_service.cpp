// Cards in built-in SD/MMC slots on Linux: a device counts as a card only when sysfs says so (the
// whole disk mmcblkN lies below an MMC card device whose `type` is "SD" or "MMC"); its registers come from sysfs, and
// its commands go through the MMC block ioctls on the whole device, checked again to be the node that was described.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/linux/block_device.h"
#include "platform/linux/mmc_ioc_request.h"
#include "platform/linux/native_services.h"

namespace carvisk::platform::native {
namespace {

constexpr const char* kSysRoot = "/sys";

std::string DiskFolder(DeviceNumber number) {
    return std::string(kSysRoot) + "/dev/block/" + std::to_string(number.major) + ":" + std::to_string(number.minor);
}

// "mmcblk0", never "mmcblk0boot0" or "mmcblk0p1": the card's user area as one whole disk.
bool IsCardDiskName(const std::string& name) {
    constexpr std::string_view kPrefix = "mmcblk";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    return name.find_first_not_of("0123456789", kPrefix.size()) == std::string::npos;
}

// The card's own folder in the devices tree (mmc0:aaaa, with its type, cid and csd): the disk's
// folder is <card>/block/mmcblkN.
std::string CardFolder(const std::string& diskFolder) {
    const std::string resolved = RealPath(diskFolder);
    if (resolved.empty()) return {};
    const std::filesystem::path disk(resolved);
    if (!IsCardDiskName(disk.filename().string()) || disk.parent_path().filename() != "block") return {};
    return disk.parent_path().parent_path().string();
}

// The card behind `path`: its device number and facts, when the node is a whole SD/MMC disk.
Status Inspect(const std::string& path, DeviceNumber& number, SdCardFacts& facts) {
    if (!IsAcceptableDevicePath(path)) return Status::InvalidArgument;
    const Status status = BlockDeviceNumber(path, number);
    if (status != Status::Ok) return status == Status::InvalidArgument ? Status::NotFound : status;
    const std::string folder = DiskFolder(number);
    // A partition is not the card: the commands go to the whole device, which the user names.
    if (PathExists(folder + "/partition")) return Status::NotFound;
    const std::string card = CardFolder(folder);
    if (card.empty()) return Status::NotFound;
    const std::string type = ReadFirstLine(card + "/type");
    if (type != "SD" && type != "MMC") return Status::NotFound;
    facts = SdCardFacts{};
    facts.isMmc = type == "MMC";
    facts.cidHex = ReadFirstLine(card + "/cid");
    facts.csdHex = ReadFirstLine(card + "/csd");
    if (facts.isMmc) {
        facts.lifeTime = ReadFirstLine(card + "/life_time");
        facts.preEolInfo = ReadFirstLine(card + "/pre_eol_info");
    }
    return facts.cidHex.empty() ? Status::NotFound : Status::Ok;
}

class LinuxSdCardChannel final : public SdCardChannel {
public:
    explicit LinuxSdCardChannel(int fd) : fd_(fd), channel_(fd) {}
    ~LinuxSdCardChannel() override { ::close(fd_); }
    LinuxSdCardChannel(const LinuxSdCardChannel&) = delete;
    LinuxSdCardChannel& operator=(const LinuxSdCardChannel&) = delete;
    Status Send(std::span<const SdCommand> batch) override { return SendSdCommands(channel_, batch); }

private:
    int fd_;
    DeviceMmcChannel channel_;
};

class LinuxSdCardService final : public SdCardService {
public:
    Status Describe(const std::wstring& device, SdCardFacts& out) override {
        DeviceNumber number;
        return Inspect(PathToNative(device), number, out);
    }

    Status Open(const std::wstring& device, std::unique_ptr<SdCardChannel>& out) override {
        const std::string path = PathToNative(device);
        DeviceNumber number;
        SdCardFacts facts;
        if (const Status status = Inspect(path, number, facts); status != Status::Ok) return status;
        // Read-only is enough for the ioctls; the node opened must be the one described, not one
        // swapped in at its name since.
        struct stat node {};
        if (::stat(path.c_str(), &node) != 0 || !S_ISBLK(node.st_mode) ||
            !(DeviceNumber{major(node.st_rdev), minor(node.st_rdev)} == number)) {
            return Status::NotFound;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return StatusFromErrno(errno);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_ino != node.st_ino || opened.st_dev != node.st_dev) {
            ::close(fd);
            return Status::NotFound;
        }
        out = std::make_unique<LinuxSdCardChannel>(fd);
        return Status::Ok;
    }

    std::vector<std::wstring> ListCards() override {
        std::vector<std::wstring> cards;
        const std::string block = std::string(kSysRoot) + "/class/block";
        for (const std::string& name : FolderEntries(block)) {
            const std::string card = IsCardDiskName(name) ? CardFolder(block + "/" + name) : std::string();
            if (card.empty()) continue;
            const std::string type = ReadFirstLine(card + "/type");
            if (type != "SD" && type != "MMC") continue;
            const std::string path = "/dev/" + name;
            cards.emplace_back(path.begin(), path.end());
        }
        return cards;
    }
};

}  // namespace

std::unique_ptr<SdCardService> MakeSdCardService() { return std::make_unique<LinuxSdCardService>(); }

}  // namespace carvisk::platform::native
