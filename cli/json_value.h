// A small ordered JSON value for the tool's output: members keep the order they were added in, text
// is always valid UTF-8 and numbers that are not finite are never written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace carvisk::cli {

class JsonValue {
public:
    enum class Kind { Null, Bool, Signed, Unsigned, Real, Text, Array, Object };

    JsonValue() = default;
    static JsonValue Bool(bool value);
    static JsonValue Signed(std::int64_t value);
    static JsonValue Unsigned(std::uint64_t value);
    static JsonValue Real(double value);
    static JsonValue Text(std::string_view utf8);
    static JsonValue Array();
    static JsonValue Object();

    Kind GetKind() const { return kind_; }
    // Object: the member named `key`, added (as null) when missing.
    JsonValue& operator[](std::string_view key);
    // Array: appends.
    void Push(JsonValue value);
    bool Empty() const { return items_.empty() && members_.empty(); }

    // Two-space indentation, one member per line; `indent` < 0 gives one line.
    std::string Dump(int indent = 2) const;

private:
    void DumpTo(std::string& out, int indent, int depth) const;

    Kind kind_ = Kind::Null;
    bool flag_ = false;
    std::int64_t signed_ = 0;
    std::uint64_t unsigned_ = 0;
    double real_ = 0.0;
    std::string text_;
    std::vector<JsonValue> items_;
    std::vector<std::pair<std::string, JsonValue>> members_;
};

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
// Appends `text` as a quoted JSON string; bytes that are not valid UTF-8 become U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace carvisk::cli
