// The values of a finished reading that the result rows show.
#pragma once

#include "tool/core/result_texts.h"
#include "tool/core/smart_thread.h"

namespace carvisk::tool {

ResultValues ResultValuesOf(const CSmartThread& reading);

}  // namespace carvisk::tool
