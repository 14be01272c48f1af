// Vendor readers of the simulated world, opened by device path on either road.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "sim/world.h"

namespace carvisk::platform::simfs {

class SimReaderService final : public ReaderService {
public:
    explicit SimReaderService(std::shared_ptr<sim::World> world) : world_(std::move(world)) {}
    Status Open(const std::wstring& devicePath, ReaderRoad road, std::unique_ptr<ReaderDevice>& out) override;
    std::vector<std::wstring> ListReaders() override;

private:
    std::shared_ptr<sim::World> world_;
};

}  // namespace carvisk::platform::simfs
