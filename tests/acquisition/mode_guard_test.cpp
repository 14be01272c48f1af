// Whatever step of the file exchange fails, or throws something that is not a library error, the card
// ends in normal mode with sector 0 as it was, the volume is locked again by the session's drive, and
// the next acquisition succeeds. Each step is reached by counting the seam calls of a clean run.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/usb_drive.h"
#include "library/smart/file_exchange.h"
#include "library/transport/special_mode2_cmd.h"
#include "platform/sim/sim_backend.h"
#include "support/acquisition_fixture.h"

namespace carvisk::test {
namespace {

// Forwards to another backend and makes its k-th counted call fail: with an error status (which the
// library turns into its own errors) or with an exception the library does not know.
class FailingBackend final : public platform::Backend, platform::FileService, platform::VolumeService {
public:
    enum class How { Status, Throw };

    FailingBackend(platform::Backend& inner, int failAt, How how) : inner_(inner), failAt_(failAt), how_(how) {}
    int Calls() const { return calls_; }
    // Counting starts here, after the configuration was read.
    void Arm() { armed_ = true; }

    platform::FileService& Files() override { return *this; }
    platform::VolumeService& Volumes() override { return *this; }
    platform::ReaderService& Readers() override { return inner_.Readers(); }
    const char* Name() const override { return "failing"; }

    // Counts one call; true when this one is to fail with a status (an exception leaves at once).
    bool Fails(bool sectorZeroWrite = false) {
        if (!armed_ || ++calls_ != failAt_) return false;
        failedSectorZeroWrite_ = sectorZeroWrite;
        if (how_ == How::Throw) throw std::runtime_error("injected");
        return true;
    }

    platform::Status Open(const std::wstring& path, std::uint32_t access, platform::Disposition disposition,
                          std::uint32_t flags, std::uint32_t share, std::unique_ptr<platform::File>& out) override {
        if (Fails()) return platform::Status::IoError;
        std::unique_ptr<platform::File> file;
        const platform::Status status = inner_.Files().Open(path, access, disposition, flags, share, file);
        if (file) out = std::make_unique<CountedFile>(*this, std::move(file));
        return status;
    }
    platform::Status Delete(const std::wstring& path) override {
        return Fails() ? platform::Status::IoError : inner_.Files().Delete(path);
    }
    bool Exists(const std::wstring& path) override { return inner_.Files().Exists(path); }
    platform::Status MakeFolder(const std::wstring& path) override { return inner_.Files().MakeFolder(path); }
    platform::Status FileSystemIdOf(const std::wstring& path, std::uint64_t& id) override {
        return Fails() ? platform::Status::IoError : inner_.Files().FileSystemIdOf(path, id);
    }

    std::wstring VolumePath(const std::wstring& drive) override { return inner_.Volumes().VolumePath(drive); }
    std::wstring RootFolder(const std::wstring& drive) override { return inner_.Volumes().RootFolder(drive); }
    platform::Status OpenVolume(const std::wstring& path, std::unique_ptr<platform::Volume>& out) override {
        std::unique_ptr<platform::Volume> volume;
        const platform::Status status = inner_.Volumes().OpenVolume(path, volume);
        if (volume) out = std::make_unique<CountedVolume>(*this, std::move(volume));
        return status;
    }
    platform::Status GetVolumeInformation(const std::wstring& drive, platform::VolumeInformation& out) override {
        return Fails() ? platform::Status::IoError : inner_.Volumes().GetVolumeInformation(drive, out);
    }
    platform::Status GetFreeSpace(const std::wstring& drive, platform::FreeSpace& out) override {
        return Fails() ? platform::Status::IoError : inner_.Volumes().GetFreeSpace(drive, out);
    }
    platform::Status GetClusterGeometry(const std::wstring& drive, platform::ClusterGeometry& out) override {
        return Fails() ? platform::Status::IoError : inner_.Volumes().GetClusterGeometry(drive, out);
    }
    std::vector<platform::DriveEntry> ListDrives() override { return inner_.Volumes().ListDrives(); }
    bool VolumeLocksUnsupported() override { return inner_.Volumes().VolumeLocksUnsupported(); }
    platform::Status FileSystemId(const std::wstring& drive, std::uint64_t& id) override {
        return Fails() ? platform::Status::IoError : inner_.Volumes().FileSystemId(drive, id);
    }

private:
    class CountedFile final : public platform::File {
    public:
        CountedFile(FailingBackend& owner, std::unique_ptr<platform::File> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        platform::Status Read(void* buffer, std::uint32_t n, std::uint32_t& done) override {
            return owner_.Fails() ? platform::Status::IoError : inner_->Read(buffer, n, done);
        }
        platform::Status Write(const void* buffer, std::uint32_t n, std::uint32_t& done) override {
            return owner_.Fails() ? platform::Status::IoError : inner_->Write(buffer, n, done);
        }
        platform::Status Size(std::uint64_t& size) override { return inner_->Size(size); }
        platform::Status FileSystemId(std::uint64_t& id) override {
            return owner_.Fails() ? platform::Status::IoError : inner_->FileSystemId(id);
        }
        platform::Status Seek(std::int64_t distance, platform::SeekOrigin origin) override {
            return owner_.Fails() ? platform::Status::IoError : inner_->Seek(distance, origin);
        }

    private:
        FailingBackend& owner_;
        std::unique_ptr<platform::File> inner_;
    };

    // Sector commands count; lock requests do not, so "locked again" stays a fair question.
    class CountedVolume final : public platform::Volume {
    public:
        CountedVolume(FailingBackend& owner, std::unique_ptr<platform::Volume> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        platform::Status SendScsi(platform::ScsiRequest& request) override {
            const bool sectorZeroWrite = request.cdb[0] == 0x2A && request.cdb[2] == 0 && request.cdb[3] == 0 &&
                                         request.cdb[4] == 0 && request.cdb[5] == 0;
            return owner_.Fails(sectorZeroWrite) ? platform::Status::IoError : inner_->SendScsi(request);
        }
        platform::Status Lock() override { return inner_->Lock(); }
        platform::Status Unlock() override { return inner_->Unlock(); }
        platform::Status IsMounted() override { return inner_->IsMounted(); }

    private:
        FailingBackend& owner_;
        std::unique_ptr<platform::Volume> inner_;
    };

    platform::Backend& inner_;
    int failAt_;
    How how_;
    int calls_ = 0;
    bool armed_ = false;
    bool failedSectorZeroWrite_ = false;

public:
    // The failed call was a command sector write (WRITE(10) to block 0).
    bool FailedSectorZeroWrite() const { return failedSectorZeroWrite_; }
};

class ModeGuards : public AcquisitionFixture {
protected:
    // One acquisition over the installed world through a backend failing at call k (0: none).
    int Acquire(int k, FailingBackend::How how, std::uint8_t& result) {
        auto sim = platform::MakeSimBackendForWorld(world_);
        FailingBackend backend(*sim, k, how);
        Session session(backend);
        HostApi api(session);
        EXPECT_EQ(api.SetConfigPath(NarrowPath(folder_ / "config")), 0);
        api.SetDiskName("E:");
        api.SetSmartVersion(3);
        api.SetFuncSel(7);
        backend.Arm();
        result = api.GetSmartInfo();
        // Something that is not a library error reaches the host as "Unknown Error".
        if (how == FailingBackend::How::Throw && result != 0) {
            EXPECT_EQ(api.GetErrorCode(), 0xFFFEu);
            EXPECT_STREQ(api.GetErrorMessage(), "Unknown Error");
        }
        // Once the acquisition's drive read sector 0 the session holds that drive, and its lock must
        // be the one on the volume (a failure during the drive information refresh opens nothing).
        const auto log = Log();
        const bool driveOpened = std::any_of(
            log.begin(), log.end(), [](const sim::CommandLogEntry& e) { return e.what == "READ(10)" && e.lba == 0; });
        if (driveOpened) {
            EXPECT_TRUE(world_->FindDrive(L"E:")->Locked());
        }
        return backend.Calls();
    }
};

TEST_F(ModeGuards, EveryFailingStepOfTheFileExchangeLeavesNormalModeAndALockedVolume) {
    Install(WorldJson({DriveJson("E:", "", R"("geometry": {"totalVBCountOfFlash": 300})")}));
    std::uint8_t result = 1;
    const int calls = Acquire(0, FailingBackend::How::Status, result);
    ASSERT_EQ(result, 0);
    ASSERT_GT(calls, 10);
    for (const auto how : {FailingBackend::How::Status, FailingBackend::How::Throw}) {
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE((how == FailingBackend::How::Throw ? "throw at call " : "failure at call ") +
                         std::to_string(k) + " of " + std::to_string(calls));
            Install(WorldJson({DriveJson("E:", "", R"("geometry": {"totalVBCountOfFlash": 300})")}));
            Acquire(k, how, result);
            ExpectCardUntouched();
            if (how == FailingBackend::How::Status) {
                EXPECT_FALSE(ExchangeFileExists());
            }
            Acquire(0, how, result);
            EXPECT_EQ(result, 0);
            ExpectCardUntouched();
        }
    }
}

// The exchange on its own, with no acquisition around it to repair anything: every way out of it
// leaves the card in normal mode and the drive holding its lock again.
TEST_F(ModeGuards, TheFileExchangeAloneRestoresModeAndLockOnEveryWayOut) {
    const std::string world = WorldJson({DriveJson("E:", "", R"("geometry": {"totalVBCountOfFlash": 300})")});
    int calls = 0;
    for (const auto how : {FailingBackend::How::Status, FailingBackend::How::Throw}) {
        for (int k = 0; k == 0 || k <= calls; ++k) {
            SCOPED_TRACE("call " + std::to_string(k));
            Install(world);
            auto sim = platform::MakeSimBackendForWorld(world_);
            FailingBackend backend(*sim, k, how);
            CUsbDrive drive(backend.Volumes(), backend.Volumes().VolumePath(L"E:"), false);
            CSpecialMode2Cmd command(&drive, L"KDSMART3");
            SmartFileExchange exchange(command, backend, L"KDSMART3", L"E:",
                                       backend.Volumes().RootFolder(L"E:") + L"SmartFile4730.txt");
            SmartAnswers answers;
            backend.Arm();
            try {
                exchange.Run(7, answers);
                if (k == 0) calls = backend.Calls();
            } catch (...) {
                EXPECT_NE(k, 0);
            }
            // Only a failed leave sector itself can keep the card in its mode; the acquisition sends
            // the leave once more for that.
            if (!backend.FailedSectorZeroWrite()) {
                EXPECT_EQ(CardMode(), 0);
            }
            EXPECT_TRUE(drive.IsLocked());
            EXPECT_TRUE(world_->FindDrive(L"E:")->Locked());
        }
        ASSERT_GT(calls, 5);
    }
}

}  // namespace
}  // namespace carvisk::test
