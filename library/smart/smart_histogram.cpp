/*
 * Computes the bins once, at construction; CQuantitative gets pointers into the two vectors, so
 * neither may be resized while the object lives.
 */
#include "library/smart/smart_histogram.h"

namespace carvisk {

SmartHistogram::SmartHistogram(std::vector<std::uint32_t> values, std::uint8_t unit, std::uint32_t ignoreValue,
                               std::uint32_t binCount)
    : values_(std::move(values)),
      kinds_(values_.size(), 1),
      quantitative_(values_.data(), kinds_.data(), static_cast<std::uint32_t>(values_.size()), unit, ignoreValue) {
    quantitative_.Compute(1, binCount);
}

}  // namespace carvisk
