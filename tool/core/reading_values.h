// The values the rows show of a finished reading.
#pragma once

#include "tool/presentation/result_texts.h"

namespace carvisk::tool {

class CSmartThread;

ResultValues ResultValuesOf(const CSmartThread& reading);

}  // namespace carvisk::tool
