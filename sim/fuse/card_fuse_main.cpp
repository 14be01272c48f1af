// carvisk_card_fuse WORLD MOUNTPOINT [FUSE options]
//
// Serves every drive of a simulated world that holds a card as one file in MOUNTPOINT, named by the
// drive letter ("E:" -> "E"). The file's bytes are the card's sectors as the firmware model answers
// them; attached to a loop device it makes the card a real block device. Files are opened with
// direct_io, so every read and write of the kernel reaches the firmware model and no page cache
// answers in its place.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/fuse/card_file.h"
#include "sim/world.h"

namespace {

using carvisk::sim::CardFile;

struct ServedCards {
    std::shared_ptr<carvisk::sim::World> world;  // keeps the drives alive
    std::map<std::string, std::unique_ptr<CardFile>> files;  // by file name without the leading '/'
};

ServedCards& Served() { return *static_cast<ServedCards*>(fuse_get_context()->private_data); }

CardFile* Find(const char* path) {
    if (path == nullptr || path[0] != '/') return nullptr;
    auto& files = Served().files;
    auto it = files.find(path + 1);
    return it == files.end() ? nullptr : it->second.get();
}

void* Init(fuse_conn_info*, fuse_config* config) {
    config->direct_io = 1;
    config->kernel_cache = 0;
    config->use_ino = 0;
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    CardFile* card = Find(path);
    if (card == nullptr) return -ENOENT;
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(card->Size());
    st->st_blksize = 512;
    st->st_blocks = static_cast<blkcnt_t>(card->Size() / 512);
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& [name, file] : Served().files) fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info* info) {
    if (Find(path) == nullptr) return -ENOENT;
    // No page cache between the kernel and the card: a command sector must reach the firmware when
    // it is written, and an answer must come from the firmware when it is read.
    info->direct_io = 1;
    info->keep_cache = 0;
    return 0;
}

int Read(const char* path, char* out, size_t size, off_t offset, fuse_file_info*) {
    CardFile* card = Find(path);
    if (card == nullptr) return -ENOENT;
    if (offset < 0) return -EINVAL;
    return static_cast<int>(card->Read(static_cast<std::uint64_t>(offset), size, reinterpret_cast<std::uint8_t*>(out)));
}

int Write(const char* path, const char* in, size_t size, off_t offset, fuse_file_info*) {
    CardFile* card = Find(path);
    if (card == nullptr) return -ENOENT;
    if (offset < 0) return -EINVAL;
    return static_cast<int>(
        card->Write(static_cast<std::uint64_t>(offset), size, reinterpret_cast<const std::uint8_t*>(in)));
}

// Every write is stored when it returns; there is nothing to flush.
int Flush(const char* path, fuse_file_info*) { return Find(path) == nullptr ? -ENOENT : 0; }
int FSync(const char* path, int, fuse_file_info*) { return Find(path) == nullptr ? -ENOENT : 0; }

// A card has the size its registers give; it cannot be cut or grown.
int Truncate(const char* path, off_t size, fuse_file_info*) {
    CardFile* card = Find(path);
    if (card == nullptr) return -ENOENT;
    return static_cast<std::uint64_t>(size) == card->Size() ? 0 : -EPERM;
}

std::string FileName(const std::wstring& driveName) {
    std::string name;
    for (wchar_t c : driveName) {
        if (c == L':') break;
        if (c > 0x7F || c == L'/') return {};
        name.push_back(static_cast<char>(c));
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " WORLD MOUNTPOINT [FUSE options]\n";
        return 2;
    }
    auto served = std::make_unique<ServedCards>();
    try {
        // The FUSE loop runs in "/": relative names in the world (command logs, card images) must be
        // taken from the world file's folder as given on the command line.
        served->world = carvisk::sim::LoadWorldFile(std::filesystem::absolute(argv[1]).string());
        for (const auto& drive : served->world->drives) {
            if (drive->Card() == nullptr) continue;
            const std::string name = FileName(drive->Settings().name);
            if (name.empty()) throw std::runtime_error("drive name cannot be a file name");
            served->files.emplace(name, std::make_unique<CardFile>(drive));
        }
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << '\n';
        return 1;
    }
    if (served->files.empty()) {
        std::cerr << argv[0] << ": the world has no drive with a card\n";
        return 1;
    }

    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.flush = Flush;
    operations.fsync = FSync;
    operations.truncate = Truncate;

    std::vector<char*> fuseArgs{argv[0]};
    for (int i = 2; i < argc; ++i) fuseArgs.push_back(argv[i]);
    return fuse_main(static_cast<int>(fuseArgs.size()), fuseArgs.data(), &operations, served.get());
}
