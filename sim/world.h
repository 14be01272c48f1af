// The simulated world: drives (cards in ordinary readers), vendor readers and cards in built-in slots,
// loaded from a JSON world file. Tests reach devices and their command logs through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/sd_card.h"
#include "sim/sim_drive.h"
#include "sim/sim_reader.h"

namespace carvisk::sim {

class World {
public:
    std::vector<std::shared_ptr<SimDrive>> drives;
    std::vector<std::shared_ptr<SimReader>> readers;
    std::vector<std::shared_ptr<SimSdCard>> sdCards;  // cards in built-in slots (/dev/mmcblkN)
    bool volumeLocksUnsupported = false;              // as on Windows before 7: no lock requests are sent

    // Drive names compare without regard to case ("e:" finds "E:"); null when absent.
    std::shared_ptr<SimDrive> FindDrive(const std::wstring& name) const;
    std::shared_ptr<SimReader> FindReader(const std::wstring& devicePath) const;
    std::shared_ptr<SimSdCard> FindSdCard(const std::wstring& device) const;
};

// Throws std::runtime_error with a readable reason. Relative file names in the world (card
// images, replay files, command logs) are taken relative to the world file's folder.
std::shared_ptr<World> LoadWorldFile(const std::string& path);
std::shared_ptr<World> LoadWorldText(const std::string& jsonText, const std::string& baseFolder);

}  // namespace carvisk::sim
