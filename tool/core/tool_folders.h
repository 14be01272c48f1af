// Where the tool keeps its own files. Beside the program, as it always did, when it may write there
// and it is not a folder of the installed system; an installed program (in /usr/bin, even run by
// root) keeps ui.ini in the user's configuration folder, the raw cache in the user's state folder,
// and proposes reports in the home folder.
#pragma once

#include <string>

#include "platform/platform.h"

namespace carvisk::tool {

struct ToolFolders {
    std::wstring settings;  // ui.ini
    std::wstring state;     // raw/cache.raw
    std::wstring reports;   // first folder of the save dialog
};

// The rule with its inputs given: the user folders (empty when unknown) get "carvisk" appended.
ToolFolders ChooseToolFolders(const std::wstring& programFolder, bool programFolderWritable,
                              const std::wstring& configHome, const std::wstring& stateHome, const std::wstring& home);
// The same for the running program, asking the system.
ToolFolders SystemToolFolders(const std::wstring& programFolder);

// Creates `folder` and any missing folder above it; true when it exists afterwards.
bool MakeFolders(platform::FileService& files, const std::wstring& folder);

}  // namespace carvisk::tool
