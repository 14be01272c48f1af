// Reading several cards at once: one library session per card, each on its own thread, each with a
// bounded time. A card that runs out of time is asked to stop (the session then leaves the card's
// special mode and restores sector 0 as after any failure), never abandoned mid-acquisition.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/card_outcome.h"
#include "cli/drive_scan.h"
#include "common/reader_type.h"
#include "platform/platform.h"

namespace carvisk::cli {

struct CardRequest {
    std::string drive;
    std::string device;  // vendor reader path (either road)
    ReaderType readerType = ReaderType::Ordinary;
    int funcSel = 7;
    int smartVersion = 0;  // 0: as the configuration says
    std::string configPath;
    std::string journalFolder;  // where sector 0 is kept during the read; empty: nowhere
};

struct ReadSettings {
    double timeoutSeconds = 120.0;
    HealthThresholds thresholds;
    // Called once per card as its reading ends, one call at a time: the outcome, how many cards ended.
    std::function<void(const CardOutcome&, std::size_t finished)> onFinished;
};

// The outcomes in the order of `requests`. `scanned` is the caller's scan of `backend`, made before
// any card is touched: each card's journal identity comes from it.
std::vector<CardOutcome> ReadCards(platform::Backend& backend, const std::vector<ScannedDrive>& scanned,
                                   const std::vector<CardRequest>& requests, const ReadSettings& settings);

}  // namespace carvisk::cli
