// The sector 0 journal hook: saved before the first command sector reaches the card, dropped only
// once sector 0 is as it was, kept when the restore fails, and a journal that cannot be written stops
// the acquisition before anything is written to the card.
#include "library/sector_zero_journal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "support/acquisition_fixture.h"

namespace carvisk::test {
namespace {

bool IsSectorZeroWrite(const sim::CommandLogEntry& e) { return e.what == "WRITE(10)" && e.lba == 0; }

class RecordingJournal final : public SectorZeroJournal {
public:
    explicit RecordingJournal(std::function<std::vector<sim::CommandLogEntry>()> log) : log_(std::move(log)) {}
    void Save(const std::vector<std::uint8_t>& sectorZero) override {
        const auto entries = log_();
        writesBeforeSave = std::count_if(entries.begin(), entries.end(), IsSectorZeroWrite);
        saved = sectorZero;
        ++saves;
        if (refuse) throw CError(error_code::kJournalFile, L"journal refused");
    }
    void Discard() noexcept override { ++discards; }

    bool refuse = false;
    int saves = 0;
    int discards = 0;
    std::ptrdiff_t writesBeforeSave = -1;
    std::vector<std::uint8_t> saved;

private:
    std::function<std::vector<sim::CommandLogEntry>()> log_;
};

class JournalHook : public AcquisitionFixture {
protected:
    std::string World(const std::string& faults = "") {
        return WorldJson({DriveJson("E:", faults, R"("header": {"headerVersion": 2})")});
    }
    RecordingJournal MakeJournal() {
        return RecordingJournal([this] { return Log(); });
    }
    static std::vector<std::uint8_t> Pattern() {
        const auto p = SectorZeroPattern();
        return {p.begin(), p.end()};
    }
};

TEST_F(JournalHook, SavedBeforeTheFirstCommandSectorAndDroppedAfterASuccess) {
    for (const int version : {2, 3}) {
        Install(World());
        auto session = NewSession(version, 7);
        RecordingJournal journal = MakeJournal();
        session.session->SetSectorZeroJournal(&journal);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
        EXPECT_EQ(journal.saves, 1);
        EXPECT_EQ(journal.writesBeforeSave, 0) << "version " << version;
        EXPECT_EQ(journal.saved, Pattern());
        EXPECT_EQ(journal.discards, 1);
        ExpectCardUntouched();
    }
}

TEST_F(JournalHook, KeptWhenSectorZeroCannotBeRestored) {
    // Count the card commands up to the first command sector of a clean run, then let that one and
    // everything after it fail: the card never hears the leave sectors nor the restore.
    Install(World());
    {
        auto session = NewSession(2, 7);
        ASSERT_EQ(session->GetSmartInfo(), 0) << session->GetErrorMessage();
    }
    const auto log = Log();
    std::size_t k = 0;
    for (const auto& e : log) {
        if (!IsCardCommand(e)) continue;
        ++k;
        if (IsSectorZeroWrite(e)) break;
    }
    std::string failing;
    for (std::size_t i = k; i < k + 200; ++i) {
        if (!failing.empty()) failing += ',';
        failing += std::to_string(i);
    }
    Install(World(R"("faults": {"failCommands": [)" + failing + "]}"));
    auto session = NewSession(2, 7);
    RecordingJournal journal = MakeJournal();
    session.session->SetSectorZeroJournal(&journal);
    EXPECT_EQ(session->GetSmartInfo(), 1);
    EXPECT_EQ(journal.saves, 1);
    EXPECT_EQ(journal.discards, 0);
    EXPECT_EQ(journal.saved, Pattern());
}

TEST_F(JournalHook, AJournalThatCannotBeWrittenStopsBeforeAnyWrite) {
    Install(World());
    auto session = NewSession(2, 7);
    RecordingJournal journal = MakeJournal();
    journal.refuse = true;
    session.session->SetSectorZeroJournal(&journal);
    EXPECT_EQ(session->GetSmartInfo(), 1);
    EXPECT_EQ(static_cast<std::uint32_t>(session->GetErrorCode()),
              static_cast<std::uint32_t>(error_code::kJournalFile));
    const auto entries = Log();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const sim::CommandLogEntry& e) { return e.what == "WRITE(10)"; }),
              0);
    ExpectCardUntouched();
}

}  // namespace
}  // namespace carvisk::test
