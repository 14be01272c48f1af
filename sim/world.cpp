/*
 * Finds a device by scanning the world's list for its kind and gives the first match as a shared
 * pointer, or null; drive names and reader paths ignore case, while SD device names must match
 * exactly.
 */
#include "sim/world.h"

namespace carvisk::sim {
namespace {

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, so other letters must agree in case whatever the locale.
        auto lower = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<SimDrive> World::FindDrive(const std::wstring& name) const {
    for (const auto& d : drives) {
        if (SameIgnoringCase(d->Settings().name, name)) return d;
    }
    return nullptr;
}

std::shared_ptr<SimReader> World::FindReader(const std::wstring& devicePath) const {
    for (const auto& r : readers) {
        if (SameIgnoringCase(r->Settings().devicePath, devicePath)) return r;
    }
    return nullptr;
}

std::shared_ptr<SimSdCard> World::FindSdCard(const std::wstring& device) const {
    for (const auto& c : sdCards) {
        if (c->Settings().device == device) return c;
    }
    return nullptr;
}

}  // namespace carvisk::sim
