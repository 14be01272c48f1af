// Vendor readers of the simulated world, opened by device path on either road.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "sim/world.h"

namespace carvisk::platform::simfs {

// A world names its vendor readers by their Windows device path (\\?\usb#vid_1e3d&pid_2022#SERIAL#{...});
// each system's scan shows them as it names a real one: that path on Windows, usb:1e3d:2022:SERIAL on
// Linux. A path of another form keeps its name. Opening takes the world's path or this system's name.
std::wstring LinuxReaderName(const std::wstring& devicePath);
std::wstring ReaderNameOnThisSystem(const std::wstring& devicePath);

class SimReaderService final : public ReaderService {
public:
    explicit SimReaderService(std::shared_ptr<sim::World> world) : world_(std::move(world)) {}
    Status OpenDriverRoad(const std::wstring& devicePath, std::unique_ptr<DriverRoadDevice>& out) override;
    Status OpenPassThrough(const std::wstring& devicePath, std::unique_ptr<PassThroughDevice>& out) override;
    std::vector<std::wstring> ListReaders() override;

private:
    std::shared_ptr<sim::World> world_;
};

}  // namespace carvisk::platform::simfs
