// A whole session reading through the vendor reader on both roads: every command the reader is sent,
// in order, so that any command more or less shows; and what one reader type holds is let go when
// the next acquisition uses the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/acquisition_fixture.h"

namespace carvisk::test {
namespace {

class VendorReaderSession : public AcquisitionFixture {
protected:
    // A drive E: with a card, and the vendor reader VR with a card whose header is older than
    // version 2 (the one whose MP version needs the card's capacity).
    void InstallDriveAndReader() {
        Install(R"({"drives": [)" + DriveJson("E:", "", "") + R"(], "readers": [{"devicePath": "VR",
            "card": {"capacity": 4194304, "header": {"headerVersion": 1},
                     "geometry": {"totalVBCountOfFlash": 300}}}]})");
    }
    std::vector<std::string> ReaderCommands() const {
        std::vector<std::string> sent;
        for (const auto& entry : world_->readers[0]->Log().Entries()) sent.push_back(entry.what);
        return sent;
    }
    ApiSession VendorSession(int readerType) {
        auto session = NewSession(2, 7, "");
        session->SetDeviceName("VR");
        session->SetReaderType(readerType);
        return session;
    }
    // Whether the drive's volume lock is held after what the log shows so far.
    bool DriveLocked() const {
        bool locked = false;
        for (const auto& entry : Log()) {
            if (entry.what == "LOCK" || entry.what == "UNLOCK") locked = entry.what == "LOCK";
        }
        return locked;
    }
    // The sessions and the world hold the reader; a device open on it holds it once more.
    bool ReaderDeviceOpen() const { return world_->readers[0].use_count() > 1; }
};

TEST_F(VendorReaderSession, EveryCommandOfAReadingInOrder) {
    // Identify the card (F8 0B); save sector 0 (FA 00); then the reader's exchange with the card,
    // whose sector reads and writes go through the special mode command (F8 36 writes the command
    // sectors, FA 00 reads the answers); it ends with the card back in normal mode. Nothing more:
    // the flash name needs no reader, and the card's capacity (FA 05) is asked only when the host
    // asks for the MP version.
    const std::vector<std::string> expected = {
        "F8 0B", "FA 00",                                                         // identify, sector 0
        "F8 36", "F8 36", "F8 36", "F8 36", "FA 00", "FA 00", "FA 00",            // special mode, header
        "F8 36", "F8 36", "F8 36", "FA 00", "FA 00", "FA 00",                     // header, busy once
        "F8 36", "F8 36", "F8 36", "FA 00", "FA 00", "FA 00", "F8 36", "F8 36"};  // detail, normal mode
    for (const int readerType : {1, 2}) {
        SCOPED_TRACE("reader type " + std::to_string(readerType));
        InstallDriveAndReader();
        auto session = VendorSession(readerType);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(ReaderCommands(), expected);
        world_->readers[0]->Log().Clear();
        EXPECT_FALSE(std::string(session->GetMPVersion()).empty());
        EXPECT_EQ(ReaderCommands(), std::vector<std::string>{"FA 05"});
    }
}

TEST_F(VendorReaderSession, SwitchingTypesReleasesWhatThePreviousTypeHeld) {
    InstallDriveAndReader();
    auto session = NewSession(2, 7, "E:");
    session->SetDeviceName("VR");
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    ASSERT_TRUE(DriveLocked());

    // From the drive to the vendor reader: the drive's volume lock goes.
    session->SetReaderType(1);
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    EXPECT_FALSE(DriveLocked());
    EXPECT_TRUE(ReaderDeviceOpen());

    // From the vendor reader back to the drive: the reader is closed (on Linux: usb-storage back).
    session->SetReaderType(0);
    ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    EXPECT_FALSE(ReaderDeviceOpen());

    // A vendor reader that cannot be opened leaves nothing of the previous acquisition open.
    session->SetReaderType(1);
    session->SetDeviceName("no such reader");
    EXPECT_EQ(session->GetSmartInfo(), 1);
    EXPECT_FALSE(DriveLocked());
    EXPECT_FALSE(ReaderDeviceOpen());
    ExpectCardUntouched();
}

}  // namespace
}  // namespace carvisk::test
