// libFuzzer target: any bytes as a world file. The loader gives a world or a std::exception with a
// reason, never a crash, a hang or an allocation sized by a number it did not bound. Worlds that
// would create or read files (card images, command logs, replay captures) are skipped, also when a
// key is spelled with \u escapes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "sim/world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* touchesFiles : {"image", "commandLog", "replay", "\\u"}) {
        if (text.find(touchesFiles) != std::string::npos) return 0;
    }
    try {
        const auto world = carvisk::sim::LoadWorldText(text, "");
        // Every card of a loaded world answers its general header in mode 2.
        for (const auto& drive : world->drives) {
            if (drive->Card() == nullptr) continue;
            (void)drive->Card()->Answer(0);
            (void)drive->Card()->SectorCount();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
