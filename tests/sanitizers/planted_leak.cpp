// A program that leaks on purpose, so that the test command proves what its leak checking catches.
//   planted_leak ours         leaks memory allocated by our own code: must be reported
//   planted_leak third-party  makes fontconfig leak (as it does on some machines): must be suppressed
// Exit 77 when the third-party library cannot be loaded here.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Out of line and through a volatile pointer, so that no copy of the address survives the call.
[[gnu::noinline]] void PlantLeak(int size)
{
    char* volatile leaked = new char[static_cast<unsigned>(size)];
    leaked[0] = 1;
    leaked = nullptr;
}

// fontconfig 2.14 loses two string buffers while it reads its configuration when the user's
// configuration folder has a long path: the leak that made the window tests fail where the clone,
// and so each test's XDG_CONFIG_HOME, lay deep.
int LeakInsideFontconfig()
{
    const std::string folder = "/nonexistent/" + std::string(120, 'c');
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW);
    if (library == nullptr) {
        std::printf("SKIPPED: libfontconfig.so.1 cannot be loaded: %s\n", dlerror());
        return 77;
    }
    using LoadConfig = void* (*)();
    using DestroyConfig = void (*)(void*);
    auto load = reinterpret_cast<LoadConfig>(dlsym(library, "FcInitLoadConfig"));
    auto destroy = reinterpret_cast<DestroyConfig>(dlsym(library, "FcConfigDestroy"));
    if (load == nullptr || destroy == nullptr) {
        std::printf("SKIPPED: fontconfig's configuration functions not found\n");
        return 77;
    }
    void* config = load();
    if (config != nullptr) {
        destroy(config);
    }
    return 0;  // the library stays loaded, so its frames can be named in the report
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "ours") == 0) {
        for (int size = 16; size <= 1024; size *= 2) {
            PlantLeak(size);
        }
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "third-party") == 0) {
        return LeakInsideFontconfig();
    }
    std::fprintf(stderr, "usage: planted_leak ours|third-party\n");
    return 2;
}
