// carvisk_e2e_card_answers WORLD DRIVE FOLDER: writes the answers of a world card's firmware as replay
// files (k<kind>.hdr, k<kind>.det), so a replay card can give the same answers with a changed part.
#include <fstream>
#include <iostream>
#include <string>

#include "sim/world.h"

// Returns 2 for a wrong number of arguments, 1 when the world, the card or an output file fails,
// and 0 when all eight files are written.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " WORLD DRIVE FOLDER\n";
        return 2;
    }
    try {
        const auto world = carvisk::sim::LoadWorldFile(argv[1]);
        std::wstring name;
        // Each byte becomes one wide character, which is right for plain ASCII names such as "E:".
        for (const char* c = argv[2]; *c != '\0'; ++c) name.push_back(static_cast<wchar_t>(*c));
        const auto drive = world->FindDrive(name);
        // A drive can exist without a card in it, so both are checked before Answer is called.
        if (!drive || drive->Card() == nullptr) {
            std::cerr << argv[0] << ": no card in drive " << argv[2] << '\n';
            return 1;
        }
        // Kinds 0 to 3 give k0.hdr and k0.det up to k3.hdr and k3.det. The folder must exist
        // already, since ofstream creates none.
        for (int kind = 0; kind < 4; ++kind) {
            const carvisk::sim::KindAnswer& answer = drive->Card()->Answer(kind);
            const std::string base = std::string(argv[3]) + "/k" + std::to_string(kind);
            std::ofstream header(base + ".hdr", std::ios::binary);
            header.write(reinterpret_cast<const char*>(answer.header.data()), static_cast<std::streamsize>(answer.header.size()));
            std::ofstream detail(base + ".det", std::ios::binary);
            detail.write(reinterpret_cast<const char*>(answer.detail.data()), static_cast<std::streamsize>(answer.detail.size()));
            // A file that could not be opened is caught here too, because its stream has already
            // failed.
            if (!header || !detail) {
                std::cerr << argv[0] << ": cannot write " << base << ".*\n";
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}
