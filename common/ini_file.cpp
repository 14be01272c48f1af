/*
 * Holds an INI-style file as a map of sections, each a map of keys to text values. Loading reads
 * the file, unscrambles the text if a seed was given, parses it into a fresh map and swaps that in
 * only on success. The getters go through Lookup and FindSection, which remembers the last section
 * found, so code that replaces the map must also reset that cache. Saving writes the whole map out
 * as text again, through the file service remembered from loading unless one is passed in.
 */
#include "common/ini_file.h"

#include <utility>

#include "common/error.h"
#include "common/ini_integer.h"
#include "common/ini_loader.h"
#include "common/io_file.h"
#include "common/scramble.h"

namespace carvisk {

// sections_ is declared before cachedSection_, so it already exists when its end() is taken here;
// the order of the members matters.
CIniFile::CIniFile() : cachedSection_(sections_.end()) {}

CIniFile::CIniFile(const CIniFile& other)
    : sections_(other.sections_), path_(other.path_), files_(other.files_), cachedSection_(sections_.end()) {}

// Replacing the map invalidates the cached iterator, so the name is emptied as well: an empty name
// is what makes FindSection search again.
CIniFile& CIniFile::operator=(const CIniFile& other) {
    if (this != &other) {
        sections_ = other.sections_;
        path_ = other.path_;
        files_ = other.files_;
        cachedName_.clear();
        cachedSection_ = sections_.end();
    }
    return *this;
}

CIniFile::CIniFile(platform::FileService& files, std::uint32_t seed, const std::wstring& path, bool startEmpty)
    : CIniFile() {
    LoadFile(files, path, startEmpty, &seed);
}

void CIniFile::Load(platform::FileService& files, const std::wstring& path, bool startEmpty) {
    LoadFile(files, path, startEmpty, nullptr);
}

// The path is set before parsing, so it changes even when the parser throws, while the sections
// and the cache stay as they were.
void CIniFile::LoadText(const std::wstring& text, const std::wstring& path) {
    path_ = path;
    Sections parsed;
    CIniFileLoader(text, path).Load(parsed);
    // Only a completely parsed text replaces what the object held.
    sections_ = std::move(parsed);
    cachedName_.clear();
    cachedSection_ = sections_.end();
}

void CIniFile::LoadFile(platform::FileService& files, const std::wstring& path, bool startEmpty,
                        const std::uint32_t* seed) {
    // Both are stored before the early return, so that Save() has a path and a service after a
    // startEmpty load too.
    path_ = path;
    files_ = &files;
    if (startEmpty) return;
    std::wstring text;
    {
        CIoFile file(files, path, platform::kAccessRead, platform::Disposition::OpenExisting, platform::kFlagsNormal,
                     platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
        file.ReadAllText(text);
    }
    if (seed != nullptr) ScrambleText(text, *seed);
    LoadText(text, path);
}

void CIniFile::Save(const std::wstring& path) {
    if (files_ == nullptr) {
        throw CError(error_code::kNoFileService,
                     L"[Ini File Error] " + path + L"\n : no file service to save through.");
    }
    Save(*files_, path);
}

// CreateAlways discards what an existing file held, as the complete text is written anew. The path
// and service given here are not remembered for later saves.
void CIniFile::Save(platform::FileService& files, const std::wstring& path) {
    CIoFile file(files, path, platform::kAccessWrite, platform::Disposition::CreateAlways, platform::kFlagsNormal,
                 platform::kShareRead | platform::kShareWrite | platform::kShareDelete);
    file.WriteByteOrderMark();
    file.WriteText(ToText());
}

void CIniFile::Save() { Save(path_); }

std::wstring CIniFile::ErrorPrefix() const { return L"[Ini File Error] " + path_ + L"\n : "; }

const CIniFile::Section& CIniFile::FindSection(const std::wstring& section) {
    // An empty cached name means nothing is cached, so a section whose own name is empty is
    // searched for on each call. A failed search throws before the cache is touched, which leaves
    // the previous entry usable.
    if (cachedName_.empty() || cachedName_ != section) {
        const auto found = sections_.find(section);
        if (found == sections_.end()) {
            throw CIniFileError(error_code::kIniSectionNotFound, ErrorPrefix() + L"Can't find [" + section + L"].",
                                path_);
        }
        cachedName_ = section;
        cachedSection_ = found;
    }
    return cachedSection_->second;
}

std::wstring CIniFile::Lookup(const std::wstring& section, const std::wstring& key) {
    const Section& entries = FindSection(section);
    // Keys are walked in order: the section is small and this is how the lookup has always behaved.
    for (const auto& [name, value] : entries) {
        if (name != key) continue;
        // Only a leading quote with a partner is removed, and whatever follows the partner is
        // dropped: "ab"cd gives ab, "" gives an empty string, and "ab without a closing quote is
        // returned unchanged, quote included.
        if (!value.empty() && value.front() == L'"') {
            const std::size_t close = value.find(L'"', 1);
            if (close != std::wstring::npos) return value.substr(1, close - 1);
        }
        return value;
    }
    throw CIniFileError(error_code::kIniKeyNotFound,
                        ErrorPrefix() + L"Cann't find \"" + key + L"\" in the [" + section + L"].", path_);
}

std::wstring CIniFile::GetString(const std::wstring& section, const std::wstring& key) { return Lookup(section, key); }

std::wstring CIniFile::GetString(const std::wstring& section, const std::wstring& key,
                                 const std::wstring& defaultValue) {
    // Any exception selects the default, not just a missing section or key. An entry that exists
    // with an empty value is no error and comes back empty.
    try {
        return Lookup(section, key);
    } catch (...) {
        return defaultValue;
    }
}

std::int32_t CIniFile::GetInt(const std::wstring& section, const std::wstring& key) {
    const std::wstring value = Lookup(section, key);
    // An empty value, also one written as "", gets its own message, since quoting nothing in the
    // general one below would tell the reader little.
    if (value.empty()) {
        throw CIniFileError(error_code::kIniNotInteger, ErrorPrefix() + L"Cann't convert empty string to integer.",
                            path_);
    }
    const std::optional<std::int32_t> number = ReadIniInteger(value);
    if (!number) {
        throw CIniFileError(error_code::kIniNotInteger,
                            ErrorPrefix() + L"Cann't convert \"" + value + L"\" to integer.", path_);
    }
    return *number;
}

std::int32_t CIniFile::GetInt(const std::wstring& section, const std::wstring& key, std::int32_t defaultValue) {
    // The default also covers an entry that is present but empty or not an integer, because the
    // other overload throws for those.
    try {
        return GetInt(section, key);
    } catch (...) {
        return defaultValue;
    }
}

void CIniFile::SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    // Creates the section and key if they are missing and overwrites an existing value. The cache
    // needs no reset, since inserting into a std::map leaves its iterators valid.
    sections_[section][key] = value;
}

void CIniFile::SetInt(const std::wstring& section, const std::wstring& key, std::int32_t value) {
    SetString(section, key, std::to_wstring(value));
}

// A section A with key k and value 1 becomes the lines [A] and k=1; followed by a blank line.
// Values go out exactly as stored, including quotes that Lookup would strip.
std::wstring CIniFile::ToText() const {
    std::wstring text;
    for (const auto& [name, entries] : sections_) {
        text.append(L"[").append(name).append(L"]\r\n");
        for (const auto& [key, value] : entries) text.append(key).append(L"=").append(value).append(L";\r\n");
        text += L"\r\n";
    }
    return text;
}

}  // namespace carvisk
