// The check of a numeric option: a finite number within a range, said plainly when it is not
// ("abc is not a number"), where CLI11's own range check lets "nan" through and calls "abc" out of range.
#pragma once

#include <CLI/CLI.hpp>

namespace carvisk::cli {

CLI::Validator NumberIn(double lowest, double highest);
// The same for a whole number.
CLI::Validator WholeNumberIn(long long lowest, long long highest);

}  // namespace carvisk::cli
