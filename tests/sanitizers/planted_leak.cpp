// A program that leaks on purpose, so that the test command proves what its leak checking catches.
//   planted_leak ours         leaks memory allocated by our own code: must be reported
//   planted_leak third-party  leaks memory allocated inside fontconfig: must be suppressed
// Exit 77 when the third-party library cannot be loaded here.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

namespace {

// Out of line and through a volatile pointer, so that no copy of the address survives the call.
[[gnu::noinline]] void PlantLeak(int size)
{
    char* volatile leaked = new char[static_cast<unsigned>(size)];
    leaked[0] = 1;
    leaked = nullptr;
}

int LeakInsideFontconfig()
{
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW);
    if (library == nullptr) {
        std::printf("SKIPPED: libfontconfig.so.1 cannot be loaded: %s\n", dlerror());
        return 77;
    }
    using PatternCreate = void* (*)();
    auto create = reinterpret_cast<PatternCreate>(dlsym(library, "FcPatternCreate"));
    if (create == nullptr) {
        std::printf("SKIPPED: FcPatternCreate not found\n");
        return 77;
    }
    // The pattern is dropped without FcPatternDestroy: allocated inside fontconfig, never freed.
    for (int i = 0; i < 4; ++i) {
        void* volatile pattern = create();
        pattern = nullptr;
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
