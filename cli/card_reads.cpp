/*
 * Reads several cards in parallel and gathers one outcome for each, in the order of the requests.
 * ReadCards works out the identities first, then starts a thread per card that runs ReadOne on its
 * own session and writes to its own outcome slot. The threads share the mutex, the count of
 * finished cards and the done flags, through which the caller waits until one common deadline.
 * Cards still running then are asked to stop, and every thread is joined before the outcomes are
 * returned.
 */
#include "cli/card_reads.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/card_journal.h"
#include "cli/drive_scan.h"
#include "cli/json_value.h"
#include "common/error_codes.h"
#include "library/session.h"
#include "platform/utf8.h"

namespace carvisk::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The reader type decides first; the SMART version matters only for other readers, where 3 or more
// means file exchange.
std::string Protocol(const CardRequest& request, const Session& session) {
    if (IsVendorReader(request.readerType)) return "vendor-command";
    return session.State().SmartVersion >= 3 ? "file-exchange" : "sector-exchange";
}

void Fail(CardOutcome& outcome, const CError& error) {
    outcome.success = false;
    outcome.errorCode = error.Code();
    outcome.errorSubCode = error.SubCode();
    outcome.errorMessage = platform::utf8::FromUtf16Replacing(error.Message());
}

// One card's whole read on the calling thread.
void ReadOne(Session& session, const CardRequest& request, const CardIdentity& identity, const ReadSettings& settings,
             CardOutcome& outcome) {
    const Clock::time_point start = Clock::now();
    outcome.drive = request.drive.empty() ? request.device : request.drive;
    outcome.readerType = request.readerType;
    std::unique_ptr<FileJournal> journal;
    // Sector 0 is journaled only for ordinary readers, and only when a folder is given.
    if (!request.journalFolder.empty() && request.readerType == ReaderType::Ordinary) {
        platform::Backend& backend = session.UsedBackend();
        // The callback copies the drive's name but refers to the backend, which has to outlive the
        // journal.
        journal = std::make_unique<FileJournal>(
            request.journalFolder, identity, [&backend, drive = identity.drive] { return IdentityOf(backend, drive); });
        session.SetSectorZeroJournal(journal.get());
    }
    session.Start(platform::ExecutableFolder());
    outcome.libraryVersion = session.LibraryVersion();
    if (!request.configPath.empty() && session.SetConfigPath(request.configPath) != 0) {
        // A configuration that cannot be used (missing, empty, not scrambled) fails the reading with its
        // error's kind, as the library's own configuration does; the command line itself was fine.
        Fail(outcome, session.LastError());
        return;
    }
    session.SetDiskName(request.drive);
    session.SetDeviceName(request.device);
    session.SetReaderType(ReaderTypeNumber(request.readerType));
    session.SetFuncSel(request.funcSel);
    if (request.smartVersion != 0) session.SetSmartVersion(request.smartVersion);
    // Has to follow SetSmartVersion, since the protocol is derived from the session's state.
    outcome.protocol = Protocol(request, session);
    // The result is kept first, so that the device is closed and the times are recorded for failed
    // readings too.
    const bool failed = session.GetSmartInfo() != 0;
    session.CloseDeviceHandle();
    session.SetSectorZeroJournal(nullptr);
    outcome.durationSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.finishedUnixSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (failed) {
        Fail(outcome, session.LastError());
        return;
    }
    outcome.success = true;
    // Drops bits that name no detail, so the verdict and the outputs see only the three known
    // ones; the default of 7 keeps all three.
    outcome.detailsRead = request.funcSel & (kDetailEraseCounts | kDetailReadCounts | kDetailRunTimeBad);
    outcome.reading = session.Reading();
    outcome.mpVersion = session.MpVersion();
    outcome.verdict = JudgeHealth(HealthInputsOf(outcome.reading, outcome.detailsRead), settings.thresholds);
}

// Once the threads run, done is written and tested under the mutex. Only the waiting thread sets
// timedOut, and it reads it again after the joins.
struct Worker {
    std::unique_ptr<Session> session;
    std::thread thread;
    bool done = false;
    bool timedOut = false;
};

}  // namespace

std::vector<CardOutcome> ReadCards(platform::Backend& backend, const std::vector<ScannedDrive>& scanned,
                                   const std::vector<CardRequest>& requests, const ReadSettings& settings) {
    // Both vectors get their full size before any thread starts. The threads refer to their
    // elements by index, and growing the vectors later would move those elements.
    std::vector<CardOutcome> outcomes(requests.size());
    std::vector<Worker> workers(requests.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t finishedCount = 0;
    std::vector<CardIdentity> identities;
    identities.reserve(requests.size());
    // All identities are taken before the first thread starts, so none is worked out while a card
    // is being read.
    for (const CardRequest& request : requests)
        identities.push_back(
            IdentityOf(scanned, request.drive, WholeDiskOf(backend, request.drive), backend.Volumes()));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        workers[i].session = std::make_unique<Session>(backend);
        workers[i].thread = std::thread([&, i] {
            ReadOne(*workers[i].session, requests[i], identities[i], settings, outcomes[i]);
            // The lock is held during onFinished as well, which gives one call at a time with a
            // matching count. A slow callback therefore holds up the other cards' completion, and
            // one that took this mutex again would deadlock.
            const std::lock_guard<std::mutex> lock(mutex);
            workers[i].done = true;
            ++finishedCount;
            if (settings.onFinished) settings.onFinished(outcomes[i], finishedCount);
            finished.notify_all();
        });
    }
    // One deadline for all cards, counted from when the threads have been started and not per
    // card.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(settings.timeoutSeconds));
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto allDone = [&workers] {
            for (const Worker& w : workers) {
                if (!w.done) return false;
            }
            return true;
        };
        // The wait tests the condition itself, so spurious wake-ups do no harm. It returns false
        // only if some card is still unfinished at the deadline.
        if (!finished.wait_until(lock, deadline, allDone)) {
            for (Worker& w : workers) {
                if (w.done) continue;
                w.timedOut = true;
                w.session->RequestStop();
            }
        }
    }
    // RequestStop only asks, so this waits without a limit until each reading has ended. The
    // outcomes and sessions must not be used or destroyed before that.
    for (Worker& w : workers) w.thread.join();
    for (std::size_t i = 0; i < workers.size(); ++i) {
        // A reading that still succeeded after the stop request keeps its result. The seconds are
        // cut to a whole number: a limit of 2.5 is shown as "2 s".
        if (workers[i].timedOut && !outcomes[i].success) {
            outcomes[i].errorMessage = "timed out after " + std::to_string(static_cast<int>(settings.timeoutSeconds)) +
                                       " s: " + outcomes[i].errorMessage;
        }
    }
    return outcomes;
}

}  // namespace carvisk::cli
