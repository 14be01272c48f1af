/*
 * Copies the row values out of a reading for callers that see its class only as a forward
 * declaration.
 */
#include "tool/core/reading_values.h"

#include "tool/core/smart_thread.h"

namespace carvisk::tool {

ResultValues ResultValuesOf(const CSmartThread& reading) { return reading.Values(); }

}  // namespace carvisk::tool
