#include "tool/core/drive_detection.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "tool_test_support.h"

namespace carvisk::tool {
namespace {

// Lists drives; nothing else of the volume service is asked by the detection itself.
platform::DriveEntry Entry(const wchar_t* name, platform::DriveType type) {
    platform::DriveEntry entry;
    entry.name = name;
    entry.type = type;
    return entry;
}

class ListedDrives : public platform::VolumeService {
public:
    explicit ListedDrives(std::vector<platform::DriveEntry> drives) : drives_(std::move(drives)) {}
    std::wstring VolumePath(const std::wstring& name) override { return name; }
    std::wstring RootFolder(const std::wstring&) override { return {}; }
    platform::Status OpenVolume(const std::wstring&, std::unique_ptr<platform::Volume>&) override {
        return platform::Status::NotSupported;
    }
    platform::Status GetVolumeInformation(const std::wstring&, platform::VolumeInformation&) override {
        return platform::Status::NotSupported;
    }
    platform::Status GetFreeSpace(const std::wstring&, platform::FreeSpace&) override {
        return platform::Status::NotSupported;
    }
    platform::Status GetClusterGeometry(const std::wstring&, platform::ClusterGeometry&) override {
        return platform::Status::NotSupported;
    }
    std::vector<platform::DriveEntry> ListDrives() override { return drives_; }
    bool VolumeLocksUnsupported() override { return false; }

private:
    std::vector<platform::DriveEntry> drives_;
};

struct Message {
    std::wstring caption;
    bool preferred;
    std::size_t listedBefore;  // entries in the list when the message came
    bool operator==(const Message& o) const {
        return caption == o.caption && preferred == o.preferred && listedBefore == o.listedBefore;
    }
};

class Detection : public ::testing::Test {
protected:
    std::vector<Message> Run(CDriveDetection& detection) {
        std::vector<Message> messages;
        detection.Execute(names_, records_, [&](const std::wstring& caption, bool preferred) {
            messages.push_back({caption, preferred, names_.size()});
        });
        EXPECT_EQ(names_.size(), records_.size());
        return messages;
    }
    std::vector<std::wstring> names_{L"stale"};
    std::vector<CDriveInfo> records_{CDriveInfo(L"stale")};
};

using platform::DriveType;

// Through the simulated world, with the real drive refresh: a fixed disk, a card, a foreign card,
// a reader without a card and a volume that cannot be opened.
TEST_F(Detection, RemovableDrivesOfAWorldInOrderFirstSizedOnePreferred) {
    std::string error;
    platform::SetBackendForTesting(platform::MakeSimBackend(test::DetectionWorldPath(), error));
    ASSERT_EQ(error, "");
    CDriveDetection detection(platform::CurrentBackend().Volumes(), kDriveRemovable);
    const std::vector<Message> messages = Run(detection);
    platform::SetBackendForTesting(nullptr);

    const std::vector<Message> expected = {
        {L"E:         ", true, 0},  // reported before it is appended
        {L"G:         ", false, 1},
        {L"I: [Unknwon Volumn]", false, 3},  // appended first, then reported
    };
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(names_, (std::vector<std::wstring>{L"E:", L"G:", L"I:"}));
    ASSERT_EQ(records_.size(), 3u);
    EXPECT_TRUE(records_[0].SizeValid());
    EXPECT_EQ(records_[0].FileSystemName(), L"exFAT");
    EXPECT_EQ(records_[0].TotalBytes(), 31914983424ull);
    // The unopened volume keeps the record as far as the refresh filled it.
    EXPECT_EQ(records_[2].Name(), L"I:");
    EXPECT_FALSE(records_[2].SizeValid());
}

// The preferred flag goes to the first drive reported, not to the first drive visited: a reader
// without a card before it is skipped without taking the flag.
TEST_F(Detection, AReaderWithoutACardBeforeACardLeavesTheCardPreferred) {
    std::string error;
    platform::SetBackendForTesting(
        platform::MakeSimBackend(std::string(CARVISK_TEST_DATA_DIR) + "/no_card_first_world.json", error));
    ASSERT_EQ(error, "");
    CDriveDetection detection(platform::CurrentBackend().Volumes(), kDriveRemovable);
    const std::vector<Message> messages = Run(detection);
    platform::SetBackendForTesting(nullptr);
    EXPECT_EQ(messages, (std::vector<Message>{{L"F:         ", true, 0}}));
    EXPECT_EQ(names_, (std::vector<std::wstring>{L"F:"}));
}

TEST_F(Detection, AnyExceptionOfARefreshListsTheDriveAsUnknown) {
    ListedDrives volumes({Entry(L"C:", DriveType::Fixed), Entry(L"E:", DriveType::Removable),
                          Entry(L"F:", DriveType::Removable), Entry(L"G:", DriveType::Removable),
                          Entry(L"Z:", DriveType::Remote)});
    std::vector<std::wstring> refreshed;
    CDriveDetection detection(volumes, kDriveRemovable, [&](CDriveInfo& info) {
        refreshed.push_back(info.Name());
        if (info.Name() == L"E:") throw CError(0x1200, L"capacity");
        if (info.Name() == L"G:") throw std::bad_alloc();
        // F: has no medium: no size, no exception.
    });
    const std::vector<Message> messages = Run(detection);
    EXPECT_EQ(refreshed, (std::vector<std::wstring>{L"E:", L"F:", L"G:"}));  // fixed and remote never asked
    const std::vector<Message> expected = {{L"E: [Unknwon Volumn]", false, 1}, {L"G: [Unknwon Volumn]", false, 2}};
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(names_, (std::vector<std::wstring>{L"E:", L"G:"}));
}

TEST_F(Detection, OnlyTheRemovableFilterListsAnything) {
    ListedDrives volumes({Entry(L"E:", DriveType::Removable)});
    CDriveDetection detection(volumes, 3, [](CDriveInfo&) { throw CError(L"never"); });
    EXPECT_TRUE(Run(detection).empty());
    EXPECT_TRUE(names_.empty());  // emptied all the same
    EXPECT_TRUE(records_.empty());
}

struct SelectionCase {
    int selected, preferred, count, expected;
};

TEST(DriveSelection, AfterDetection) {
    const SelectionCase cases[] = {
        {0, -1, 2, 0},   // first start: item 0
        {1, 0, 2, 1},    // the saved index wins over the preferred drive
        {5, 1, 2, 1},    // saved index past the end: the preferred drive
        {2, -1, 2, -1},  // past the end and nothing preferred: nothing
        {-1, 0, 2, -1},  // negative: nothing
        {0, -1, 0, -1},  // no items
    };
    for (const SelectionCase& c : cases) {
        EXPECT_EQ(drive_selection::AfterDetection(c.selected, c.preferred, c.count), c.expected)
            << c.selected << " " << c.preferred << " " << c.count;
    }
}

TEST(DriveSelection, ButtonCaptionDropsOnlyALeadingAccelerator) {
    EXPECT_EQ(drive_selection::ButtonCaption(L"&E:         "), L"E:         ");
    EXPECT_EQ(drive_selection::ButtonCaption(L"E: R&D"), L"E: R&D");
    EXPECT_EQ(drive_selection::ButtonCaption(L"&&E:"), L"&E:");
    EXPECT_EQ(drive_selection::ButtonCaption(L""), L"");
}

}  // namespace
}  // namespace carvisk::tool
