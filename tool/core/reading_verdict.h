// The health verdict of a finished reading as the window shows it below the rows: the command-line
// tool's judgement (common/health_verdict.h, default thresholds) over the values the tool reads.
#pragma once

#include <cstdint>
#include <string>

#include "common/health_verdict.h"
#include "tool/presentation/result_texts.h"

namespace carvisk::tool {

// `funcSel`: the detail data the reading asked for; erase counts not asked for are not judged.
HealthVerdict VerdictOf(const ResultValues& values, std::uint8_t funcSel);

// "Verdict: OK", or "Verdict: warning: reason; reason".
std::wstring VerdictText(const HealthVerdict& verdict);
// The colour the verdict is shown in: the endurance value's colours, OK in the window's text colour.
EnduranceBand VerdictBandOf(HealthLevel level);

}  // namespace carvisk::tool
