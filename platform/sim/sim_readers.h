// Vendor readers of the simulated world, opened by device path on either road.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "sim/world.h"

namespace carvisk::platform::simfs {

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
