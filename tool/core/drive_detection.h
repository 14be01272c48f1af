// CDriveDetectThread's work: the removable drives present, in the order the system lists them, each
// refreshed into a CDriveInfo and reported to the window with its menu caption.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/drive_info.h"
#include "platform/platform.h"

namespace carvisk::tool {

inline constexpr int kDriveRemovable = 2;  // DRIVE_REMOVABLE, the only type the tool lists

class CDriveDetection {
public:
    // Fills a record from the system (CDriveInfo::Refresh by default); may throw anything.
    using Refresher = std::function<void(CDriveInfo&)>;
    // The per-drive message: the menu caption and whether the drive is the preferred one. Called on
    // the detecting thread; the window answers it synchronously.
    using Reporter = std::function<void(const std::wstring& caption, bool preferred)>;

    // With `readers`, the vendor readers are offered after the drives, by their device paths.
    CDriveDetection(platform::VolumeService& volumes, int driveTypeFilter, Refresher refresher = {},
                    platform::ReaderService* readers = nullptr);

    // Empties both lists, then appends one name and one record per reported drive, so entry i of the
    // lists and the i-th report describe the same drive.
    void Execute(std::vector<std::wstring>& driveNames, std::vector<CDriveInfo>& driveRecords, const Reporter& report);

    static constexpr const wchar_t* kSizedSuffix = L"         ";  // nine blanks
    static constexpr const wchar_t* kUnknownVolumeSuffix = L" [Unknwon Volumn]";
    static constexpr const wchar_t* kVendorReaderSuffix = L" [vendor reader]";

private:
    platform::VolumeService& volumes_;
    int driveTypeFilter_;
    Refresher refresher_;
    platform::ReaderService* readers_;
};

// The drive menu and its selection, as the window keeps them.
namespace drive_selection {
// The item to select after a detection, or -1: the saved index when it names an item; else the
// preferred item when the saved index lies past the end; a negative saved index selects nothing.
int AfterDetection(int selectedIndex, int preferredIndex, int itemCount);
// The drive button's caption for a menu item: without a leading accelerator mark "&".
std::wstring ButtonCaption(const std::wstring& itemCaption);
// The no-drive caption of the drive button.
inline constexpr const wchar_t* kNoDevice = L"No Device";
}  // namespace drive_selection

}  // namespace carvisk::tool
