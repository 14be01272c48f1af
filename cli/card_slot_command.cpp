// `carvisk card-slot DEVICE`: whether the udev rule may give the user at the seat DEVICE (a disk or a
// partition). Exit 0 only when its disk is SD media by the rule the scan and `read --all` go by (an
// SD slot, the vendor reader, a card reader known by its USB identity) and holds no system file
// system; 1 otherwise, and when that cannot be told. The rule gives only on 0, so a helper that is
// missing or fails gives nothing. Never opens the device.
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "platform/platform.h"

namespace carvisk::cli {

void AddCardSlotCommand(CLI::App& app, CommandAction& action) {
    auto device = std::make_shared<std::string>();
    CLI::App* command =
        app.add_subcommand("card-slot", "Exit 0 when DEVICE lies on an SD card slot that holds no system file system");
    command->add_option("device", *device, "Block device, such as /dev/sdb1")->required();
    command->callback([device, &action] {
        action = [device] {
            // Always the machine itself, whatever CARVISK_SIM says: udev asks about real devices.
            const std::unique_ptr<platform::Backend> native = platform::MakeNativeBackend();
            platform::VolumeService& volumes = native->Volumes();
            const std::wstring given = platform::SystemTextToUtf16(*device);
            const std::wstring disk = volumes.DiskOf(given);
            bool cardSlot = false;
            // The drive list leaves out the disks of the running system; the check below says so again.
            for (const platform::DriveEntry& entry : volumes.ListDrives()) {
                if (entry.name == disk && entry.sdMedia) cardSlot = true;
            }
            if (cardSlot && volumes.HoldsRunningSystem(given)) cardSlot = false;
            WriteOutput(cardSlot ? "card slot\n" : "not a card slot\n");
            return cardSlot ? 0 : 1;
        };
    });
}

}  // namespace carvisk::cli
