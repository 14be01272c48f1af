// Sections and entries of a UTF-16 INI-style file, plain or scrambled on disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/platform.h"

namespace carvisk {

class CIniFile {
public:
    using Section = std::map<std::wstring, std::wstring>;
    using Sections = std::map<std::wstring, Section>;

    CIniFile();
    // Copies take the sections and path but not the lookup cache, which points into its own map.
    CIniFile(const CIniFile& other);
    CIniFile& operator=(const CIniFile& other);
    // Scrambled load: reads `path` through `files` and unscrambles its text with `seed`. With
    // startEmpty the path is only stored. Raises COpenFileError or CIniFileError. The file service is
    // kept for Save.
    CIniFile(platform::FileService& files, std::uint32_t seed, const std::wstring& path, bool startEmpty);
    // Plain load (no scrambling); same rules.
    void Load(platform::FileService& files, const std::wstring& path, bool startEmpty);
    // Parses text that is already in memory (plain); `path` is used in error messages only.
    void LoadText(const std::wstring& text, const std::wstring& path);

    std::wstring GetString(const std::wstring& section, const std::wstring& key);
    std::wstring GetString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue);
    std::int32_t GetInt(const std::wstring& section, const std::wstring& key);
    std::int32_t GetInt(const std::wstring& section, const std::wstring& key, std::int32_t defaultValue);
    void SetString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    void SetInt(const std::wstring& section, const std::wstring& key, std::int32_t value);
    void Save(platform::FileService& files, const std::wstring& path);
    // Through the file service of the last load; a file that was never loaded has none (CError).
    void Save(const std::wstring& path);
    void Save();
    // The text Save writes after the byte-order mark: sections and entries in map order, no comments.
    std::wstring ToText() const;

    const Sections& AllSections() const { return sections_; }
    const std::wstring& Path() const { return path_; }

private:
    const Section& FindSection(const std::wstring& section);
    // The lookup of GetString and GetInt, with surrounding quotes removed.
    std::wstring Lookup(const std::wstring& section, const std::wstring& key);
    // Reads and parses `path`; the text is unscrambled first when `seed` is given.
    void LoadFile(platform::FileService& files, const std::wstring& path, bool startEmpty, const std::uint32_t* seed);
    std::wstring ErrorPrefix() const;

    Sections sections_;
    std::wstring path_;
    platform::FileService* files_ = nullptr;
    std::wstring cachedName_;
    Sections::iterator cachedSection_;
};

}  // namespace carvisk
