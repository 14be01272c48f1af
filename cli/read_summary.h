// The closing table of a reading of several cards: one line per card, what a person checking many
// cards looks at first.
#pragma once

#include <string>
#include <vector>

#include "cli/card_outcome.h"

namespace carvisk::cli {

// DEVICE, SERIAL, LIFE LEFT, LATER BAD, SPARE, VERDICT; a card whose reading failed shows "-" for its
// values and "failed" as its verdict.
std::string SummaryTable(const std::vector<CardOutcome>& outcomes);

}  // namespace carvisk::cli
