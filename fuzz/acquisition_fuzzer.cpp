// libFuzzer target: a whole acquisition against a simulated card whose every answer comes from the
// input: the first 512 bytes are the header of each answer kind (its kind byte set to the kind, so
// the detail decoders run), the rest its detail sectors for the sector exchange and its file window
// for the file exchange. Both exchanges run through the library's session; whatever the answers,
// the acquisition either succeeds or fails with a library error, and the card's sector 0 is as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "library/host_api.h"
#include "library/session.h"
#include "platform/sim/sim_backend.h"
#include "sim/world.h"
#include "tests/library/support/config_files.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string leaf = "carvisk-acquisition-fuzz-";
        leaf += std::to_string(::getpid());
        fs::path f = fs::temp_directory_path() / leaf;
        fs::create_directories(f);
        carvisk::test::WriteScrambledConfig(f / "config",
                                            L"[Authorization]\r\nVendor ID=3;\r\n[SMART Entry]\r\n3=KDSMART3;\r\n");
        return f;
    }();
    return folder;
}

void Write(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 512;
    if (size < kHeader) return 0;
    const fs::path& folder = Folder();
    std::string kinds;
    for (int kind = 0; kind <= 3; ++kind) {
        std::array<std::uint8_t, kHeader> header{};
        std::copy(data, data + kHeader, header.begin());
        header[70] = static_cast<std::uint8_t>(kind);
        std::string name = "k";
        name += std::to_string(kind);
        Write(folder / (name + ".hdr"), header.data(), header.size());
        Write(folder / (name + ".det"), data + kHeader, size - kHeader);
        Write(folder / (name + ".win"), data + kHeader, size - kHeader);
        if (kind != 0) kinds += ',';
        kinds += R"({"kind": )";
        kinds += std::to_string(kind);
        kinds += R"(, "header": ")";
        kinds += name;
        kinds += R"(.hdr", "detail": ")";
        kinds += name;
        kinds += R"(.det", "window": ")";
        kinds += name;
        kinds += R"(.win"})";
    }
    const std::string world =
        R"({"drives": [{"name": "E:", "card": {"capacity": 67108864, "replay": {"kinds": [)" + kinds + "]}}}]}";
    std::shared_ptr<carvisk::sim::World> loaded;
    try {
        loaded = carvisk::sim::LoadWorldText(world, folder.string());
    } catch (...) {
        std::abort();  // the world is ours: it must load
    }
    std::array<std::uint8_t, 512> zero{};
    for (std::size_t i = 0; i < zero.size(); ++i) zero[i] = static_cast<std::uint8_t>(i * 7 + 3);
    auto* card = loaded->FindDrive(L"E:")->Card();
    card->Write(0, 1, zero.data());
    auto backend = carvisk::platform::MakeSimBackendForWorld(loaded);
    for (const int version : {2, 3}) {
        carvisk::Session session(*backend);
        // A card that stays busy reaches the poll bound at once instead of after five seconds.
        session.SetSleeper([](std::uint32_t) {});
        carvisk::HostApi api(session);
        if (api.SetConfigPath((folder / "config").string()) != 0) std::abort();
        api.SetDiskName("E:");
        api.SetSmartVersion(version);
        api.SetFuncSel(7);
        (void)api.GetSmartInfo();
        if ((api.GetErrorCode() & 0xFFFFFFFFu) == 0xFFFEu) std::abort();  // only the library's own errors
        (void)api.GetQtEraseCnt();
        (void)api.GetMPVersion();
        api.CloseDeviceHandle();
        std::array<std::uint8_t, 512> now{};
        if (!card->Read(0, 1, now.data()) || now != zero) std::abort();
    }
    return 0;
}
