// Build-time encoder for cross builds: turns demo/config.ini into the scrambled `config` with the
// same code as `carvisk config encode`, compiled for the build machine so that a Windows build needs
// no Windows program (and no Wine) to produce its demo configuration.
#include <carvisk/protocol_constants.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "cli/config_text.h"
#include "common/error.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: host_config_encoder IN OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << "\n";
        return 1;
    }
    const carvisk::cli::Bytes source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        const std::string name(argv[1]);
        const std::wstring text = carvisk::cli::DecodeSourceText(source, std::wstring(name.begin(), name.end()));
        const carvisk::cli::Bytes scrambled = carvisk::cli::EncodeScrambledFile(text, carvisk::protocol::kScrambleSeed);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(scrambled.data()), static_cast<std::streamsize>(scrambled.size()));
        if (!out) {
            std::cerr << "cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const carvisk::CError&) {
        std::cerr << argv[1] << " is not UTF-8 or UTF-16LE text\n";
        return 1;
    }
    return 0;
}
