// The whole content of a file, for tests that compare what a program wrote or read a fixture.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace carvisk::test {

inline std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace carvisk::test
