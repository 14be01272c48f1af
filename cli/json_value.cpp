/*
 * Builds JSON values and writes them as text. The static makers set a kind and the one slot that
 * belongs to it, operator[] and Push grow objects and arrays, and Dump walks the tree through
 * DumpTo, which looks at the kind to choose the slot to write. Text is stored as given and is
 * checked and escaped on the way out, by AppendJsonString.
 */
#include "cli/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/utf8.h"

namespace carvisk::cli {
namespace {

void AppendCodePoint(std::string& out, std::uint32_t cp) { platform::utf8::Append(out, cp); }

constexpr std::uint32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at text[i], 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    char32_t ignored = 0;
    return platform::utf8::Decode(text, i, ignored);
}

}  // namespace

// Goes forward by whole sequences and, on a bad one, by a single byte, so decoding resumes at the
// next byte. A sequence cut short after two of its three bytes therefore gives two U+FFFD, one per
// byte.
std::string ValidUtf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            AppendCodePoint(out, kReplacement);
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

// Escapes and repairs in one pass. Bad bytes and multi-byte sequences are dealt with first, so the
// switch below sees single-byte characters alone.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            AppendCodePoint(out, kReplacement);
            ++i;
            continue;
        }
        // Characters beyond ASCII are copied as they are, since JSON text may hold them without an
        // escape.
        if (length > 1) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
        ++i;
    }
    out += '"';
}

JsonValue JsonValue::Bool(bool value) {
    JsonValue v;
    v.kind_ = Kind::Bool;
    v.flag_ = value;
    return v;
}
JsonValue JsonValue::Signed(std::int64_t value) {
    JsonValue v;
    v.kind_ = Kind::Signed;
    v.signed_ = value;
    return v;
}
JsonValue JsonValue::Unsigned(std::uint64_t value) {
    JsonValue v;
    v.kind_ = Kind::Unsigned;
    v.unsigned_ = value;
    return v;
}
JsonValue JsonValue::Real(double value) {
    JsonValue v;
    v.kind_ = Kind::Real;
    v.real_ = value;
    return v;
}
JsonValue JsonValue::Text(std::string_view utf8) {
    JsonValue v;
    v.kind_ = Kind::Text;
    v.text_ = utf8;
    return v;
}
JsonValue JsonValue::Array() {
    JsonValue v;
    v.kind_ = Kind::Array;
    return v;
}
JsonValue JsonValue::Object() {
    JsonValue v;
    v.kind_ = Kind::Object;
    return v;
}

// Makes this value an object whatever its kind was, which is how a null member turns into a nested
// object on first use. The linear search keeps members in order and keys unique. Adding a key may
// move the others, so references returned earlier are then no longer valid.
JsonValue& JsonValue::operator[](std::string_view key) {
    kind_ = Kind::Object;
    for (auto& member : members_) {
        if (member.first == key) return member.second;
    }
    members_.emplace_back(std::string(key), JsonValue());
    return members_.back().second;
}

// Makes this value an array whatever its kind was; references to earlier items may become invalid.
void JsonValue::Push(JsonValue value) {
    kind_ = Kind::Array;
    items_.push_back(std::move(value));
}

std::string JsonValue::Dump(int indent) const {
    std::string out;
    DumpTo(out, indent, 0);
    if (indent >= 0) out += '\n';
    return out;
}

// `depth` is the level of this value's own brackets. With indent 2 at depth 1, members start after
// four spaces and the closing bracket after two.
void JsonValue::DumpTo(std::string& out, int indent, int depth) const {
    const auto newline = [&out, indent](int level) {
        // Single-line output goes through the same calls, which then add nothing.
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
    };
    switch (kind_) {
        case Kind::Null:
            out += "null";
            break;
        case Kind::Bool:
            out += flag_ ? "true" : "false";
            break;
        case Kind::Signed:
            out += std::to_string(signed_);
            break;
        case Kind::Unsigned:
            out += std::to_string(unsigned_);
            break;
        case Kind::Real: {
            if (!std::isfinite(real_)) {
                out += "null";  // never produced: the renderers leave such values out
                break;
            }
            char text[32];
            // Writes the shortest digits that read back as the same double, independent of the
            // locale: 0.1 gives 0.1 and 5.0 gives 5. The longest such text has 24 characters, so
            // the buffer suffices.
            const auto result = std::to_chars(text, text + sizeof text, real_);
            out.append(text, result.ptr);
            break;
        }
        case Kind::Text:
            AppendJsonString(out, text_);
            break;
        case Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (i != 0) out += ',';
                newline(depth + 1);
                items_[i].DumpTo(out, indent, depth + 1);
            }
            // An empty array stays "[]" on one line, even with indentation; empty objects likewise
            // stay "{}".
            if (!items_.empty()) newline(depth);
            out += ']';
            break;
        case Kind::Object:
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i != 0) out += ',';
                newline(depth + 1);
                AppendJsonString(out, members_[i].first);
                out += indent < 0 ? ":" : ": ";
                members_[i].second.DumpTo(out, indent, depth + 1);
            }
            if (!members_.empty()) newline(depth);
            out += '}';
            break;
    }
}

}  // namespace carvisk::cli
