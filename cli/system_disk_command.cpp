// `carvisk system-disk DEVICE`: whether the disk under DEVICE holds the running system (/, /usr,
// /boot, /var or swap, followed through overlays, loop devices, mapper and RAID), for the udev rule
// that gives the seat's user a card slot only when it is not the system's own. Exit 0: it holds the
// system, or that cannot be told; 1: it does not. Opens the disk only to ask the kernel whether it
// is claimed (and closes it at once).
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/console.h"
#include "platform/platform.h"

namespace carvisk::cli {

void AddSystemDiskCommand(CLI::App& app, CommandAction& action) {
    auto device = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("system-disk", "Exit 0 when DEVICE lies on a disk of the running system");
    command->add_option("device", *device, "Block device, such as /dev/mmcblk0p1")->required();
    command->callback([device, &action] {
        action = [device] {
            // Always the machine itself, whatever CARVISK_SIM says: udev asks about real devices.
            const std::unique_ptr<platform::Backend> native = platform::MakeNativeBackend();
            // A disk the kernel keeps claimed for what this process cannot see (a container's host
            // root, a mount in another namespace) is taken for the system's as well.
            const std::wstring name = platform::SystemTextToUtf16(*device);
            const bool system = native->Volumes().HoldsRunningSystem(name) || native->Volumes().UsedBeyondSight(name);
            WriteOutput(system ? "system\n" : "not system\n");
            return system ? 0 : 1;
        };
    });
}

}  // namespace carvisk::cli
