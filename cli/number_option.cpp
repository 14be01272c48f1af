/*
 * Makes CLI11 validators for numeric options. Both hand the text to Check, which returns an empty
 * string to accept it or the message to show, and the range also becomes the option's type name in
 * the help.
 */
#include "cli/number_option.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>

namespace carvisk::cli {
namespace {

// `text` must be a number from end to end: "12x" stops early and " 5" or "+5" does not start one.
// Both limits are allowed values.
template <typename Number>
std::string Check(const std::string& text, Number lowest, Number highest, const char* what) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    bool finite = true;
    // from_chars reads "nan" and "inf" as valid doubles.
    if constexpr (std::is_floating_point_v<Number>) finite = std::isfinite(value);
    if (text.empty() || error != std::errc() || stop != end || !finite) return text + " is not " + what;
    if (value < lowest || value > highest) {
        std::ostringstream range;
        range << text << " is not between " << lowest << " and " << highest;
        return range.str();
    }
    return {};
}

}  // namespace

CLI::Validator NumberIn(double lowest, double highest) {
    std::ostringstream name;
    name << "NUMBER " << lowest << " to " << highest;
    return CLI::Validator([lowest, highest](std::string& text) { return Check(text, lowest, highest, "a number"); },
                          name.str());
}

CLI::Validator WholeNumberIn(long long lowest, long long highest) {
    std::ostringstream name;
    name << "INTEGER " << lowest << " to " << highest;
    return CLI::Validator(
        [lowest, highest](std::string& text) { return Check(text, lowest, highest, "a whole number"); }, name.str());
}

}  // namespace carvisk::cli
