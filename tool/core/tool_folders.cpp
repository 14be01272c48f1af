/*
 * Decides where settings, state and reports belong, and creates folder chains. SystemToolFolders
 * asks the platform whether the program folder is writable and where the user's folders are, then
 * leaves the decision to ChooseToolFolders. That choice only names paths; creating them takes a
 * separate call to MakeFolders.
 */
#include "tool/core/tool_folders.h"

namespace carvisk::tool {

namespace {

std::wstring Below(const std::wstring& folder, const wchar_t* name) {
    return folder + platform::PathSeparator() + name;
}

// A folder of the installed system (/usr/bin, /opt/x/bin): root may write there, but files a user's
// run leaves in it belong to no package and outlive its removal.
bool InSystemFolder(const std::wstring& folder) {
    for (const wchar_t* system : {L"/usr", L"/bin", L"/sbin", L"/lib", L"/lib64", L"/opt", L"/etc", L"/snap"}) {
        const std::wstring prefix = system;
        // The added slash makes the match end at a whole folder name: "/usr/bin" matches "/usr",
        // "/usrdata" does not.
        if (folder == prefix || folder.rfind(prefix + L"/", 0) == 0) return true;
    }
    return false;
}

}  // namespace

ToolFolders ChooseToolFolders(const std::wstring& programFolder, bool programFolderWritable,
                              const std::wstring& configHome, const std::wstring& stateHome, const std::wstring& home) {
    if (programFolderWritable && !InSystemFolder(programFolder)) return {programFolder, programFolder, programFolder};
    ToolFolders folders;
    // Each folder falls back on its own: an unknown state folder leaves state beside the program
    // while settings still go to the user's folder.
    folders.settings = configHome.empty() ? programFolder : Below(configHome, L"carvisk");
    folders.state = stateHome.empty() ? programFolder : Below(stateHome, L"carvisk");
    folders.reports = home.empty() ? programFolder : home;
    return folders;
}

ToolFolders SystemToolFolders(const std::wstring& programFolder) {
    return ChooseToolFolders(programFolder, platform::FolderIsWritable(programFolder),
                             platform::UserFolderPath(platform::UserFolder::Config),
                             platform::UserFolderPath(platform::UserFolder::State),
                             platform::UserFolderPath(platform::UserFolder::Home));
}

bool MakeFolders(platform::FileService& files, const std::wstring& folder) {
    if (folder.empty()) return false;
    // Starting at 1 skips a leading separator, so "/a/b" makes "/a" and then "/a/b". Results for
    // the parents are ignored; the last call alone decides.
    for (std::size_t at = folder.find_first_of(L"/\\", 1); at != std::wstring::npos;
         at = folder.find_first_of(L"/\\", at + 1)) {
        (void)files.MakeFolder(folder.substr(0, at));
    }
    return files.MakeFolder(folder) == platform::Status::Ok;
}

}  // namespace carvisk::tool
