// libFuzzer target: any bytes as the library's configuration file `config`: the settings the library
// takes from it and the flash type name lookup must give values or the library's CError, whatever
// the file holds. The first six input bytes are also the flash ID looked up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/error.h"
#include "library/flash_type_name.h"
#include "library/library_config.h"
#include "platform/platform.h"
#include "library/library_state.h"

namespace {

// One private file per fuzzing process.
const std::filesystem::path& ConfigFile() {
    static const std::filesystem::path path = [] {
        std::random_device random;
        auto folder = std::filesystem::temp_directory_path() / ("carvisk_config_fuzz_" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        return folder / "config";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream file(ConfigFile(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    carvisk::CLibraryState state;
    state.ConfigPath = ConfigFile().string();
    try {
        carvisk::LoadLibraryConfig(carvisk::platform::CurrentBackend().Files(), state);
    } catch (const carvisk::CError&) {
    }
    std::uint8_t flashId[6] = {};
    for (std::size_t i = 0; i < 6 && i < size; ++i) flashId[i] = data[i];
    try {
        for (const std::uint8_t flashType : {1, 2, 3}) {
            (void)carvisk::FlashTypeName(carvisk::platform::CurrentBackend().Files(), flashId, flashType, 30000, ConfigFile().wstring());
        }
    } catch (const carvisk::CError&) {
    }
    return 0;
}
