/*
 * Turns card outcomes into JSON text. Device builds one object per outcome: a failed card gets its
 * error, a successful one its health verdict and then the fields of CardFields, which AddField
 * files under the object each field names. That object is dumped alone as a single line by
 * DeviceJsonLine, or collected into the array of JsonReport behind the envelope that
 * JsonEnvelopeStart writes. Members appear in the order they are added, so the order of statements
 * here is the order in the output.
 */
#include <cmath>

#include "cli/card_fields.h"
#include "cli/command_line.h"
#include "cli/json_value.h"
#include "cli/reports.h"

namespace carvisk::cli {
namespace {

// Integers JSON readers hold exactly only up to 2^53; larger ones also travel as text.
constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;

// Walks a dotted path down from `root`, creating objects on the way. For "a.b" the first pass
// takes key "a" and sets start to 2, the second finds no further dot, takes "b" and stops. The
// reference points into a member vector, so use it before adding another member to any object
// above it.
JsonValue& ObjectAt(JsonValue& root, const std::string& path) {
    JsonValue* node = &root;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::size_t end = dot == std::string::npos ? path.size() : dot;
        node = &(*node)[path.substr(start, end - start)];
        // A member just added is null and becomes an object here. A scalar or array already at
        // this step of the path is replaced, and its value is lost.
        if (node->GetKind() != JsonValue::Kind::Object) *node = JsonValue::Object();
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return *node;
}

JsonValue Bins(const SmartHistogram* histogram) {
    JsonValue bins = JsonValue::Array();
    const CarviskQuantitative* view = histogram->HostView();
    // The null test comes first in the condition, so a histogram without a view gives an empty
    // array.
    for (std::uint32_t i = 0; view != nullptr && i < view->itemCount; ++i) {
        JsonValue bin = JsonValue::Object();
        bin["lower_bound"] = JsonValue::Unsigned(view->items[i].lowerBound);
        bin["upper_bound"] = JsonValue::Unsigned(view->items[i].upperBound);
        bin["blocks"] = JsonValue::Unsigned(view->items[i].count);
        bins.Push(std::move(bin));
    }
    return bins;
}

// Files one field under device -> jsonObject -> key. Each check for missing data comes before
// ObjectAt, because ObjectAt would otherwise leave an empty object behind for a field that writes
// nothing.
void AddField(JsonValue& device, const CardField& field) {
    if (field.jsonObject.empty()) return;
    // A histogram takes precedence: when one is set, `value` is not looked at.
    if (field.histogram != nullptr) {
        ObjectAt(device, field.jsonObject)[field.key] = Bins(field.histogram);
        return;
    }
    const FieldValue& v = field.value;
    if (std::holds_alternative<std::monostate>(v)) return;
    if (const auto* text = std::get_if<std::string>(&v)) {
        if (text->empty()) return;  // missing data is left out, never null or ""
        ObjectAt(device, field.jsonObject)[field.key] = JsonValue::Text(*text);
    } else if (const auto* real = std::get_if<double>(&v)) {
        // JSON has no notation for NaN or infinity, so such a value counts as missing.
        if (!std::isfinite(*real)) return;
        ObjectAt(device, field.jsonObject)[field.key] = JsonValue::Real(*real);
    } else if (const auto* s = std::get_if<std::int64_t>(&v)) {
        ObjectAt(device, field.jsonObject)[field.key] = JsonValue::Signed(*s);
    } else if (const auto* u = std::get_if<std::uint64_t>(&v)) {
        JsonValue& object = ObjectAt(device, field.jsonObject);
        object[field.key] = JsonValue::Unsigned(*u);
        // The number stays and a text twin joins it. A reader that holds numbers as doubles turns
        // 9007199254740993 (2^53 + 1) into 9007199254740992, while key + "_string" keeps the
        // digits. 2^53 itself is still exact and gets no twin.
        if (*u > kLargestExactInteger) object[field.key + "_string"] = JsonValue::Text(std::to_string(*u));
    }
}

JsonValue Health(const HealthVerdict& verdict) {
    JsonValue health = JsonValue::Object();
    health["verdict"] = JsonValue::Text(HealthLevelName(verdict.level));
    JsonValue reasons = JsonValue::Array();
    for (const std::string& reason : verdict.reasons) reasons.Push(JsonValue::Text(reason));
    health["reasons"] = std::move(reasons);
    health["implausible"] = JsonValue::Bool(verdict.implausible);
    // The list is present just when the flag is true, so readers must test the flag or the key
    // first.
    if (verdict.implausible) {
        JsonValue why = JsonValue::Array();
        for (const std::string& reason : verdict.implausibleReasons) why.Push(JsonValue::Text(reason));
        health["implausible_reasons"] = std::move(why);
    }
    return health;
}

JsonValue Device(const CardOutcome& outcome) {
    JsonValue device = JsonValue::Object();
    JsonValue& identity = device["device"];
    identity["name"] = JsonValue::Text(outcome.drive);
    identity["type"] = JsonValue::Text(ReaderTypeName(outcome.readerType));
    if (!outcome.protocol.empty()) identity["protocol"] = JsonValue::Text(outcome.protocol);
    // Adding "read" may move the members of `device`, so `identity` must not be used from here on.
    // The same holds for `read` once "error" is added.
    JsonValue& read = device["read"];
    read["success"] = JsonValue::Bool(outcome.success);
    read["duration_seconds"] = JsonValue::Real(outcome.durationSeconds);
    read["exit_status"] = JsonValue::Signed(ExitBits(outcome));
    // A failed outcome ends with its error: neither the verdict nor the card's fields are
    // consulted.
    if (!outcome.success) {
        JsonValue& error = device["error"];
        error["code"] = JsonValue::Signed(outcome.errorCode);
        error["sub_code"] = JsonValue::Signed(outcome.errorSubCode);
        error["message"] = JsonValue::Text(outcome.errorMessage);
        // Name and kind let a reader act on the error without a table of codes.
        const ErrorInfo* info = FindError(outcome.errorCode);
        if (info != nullptr) error["name"] = JsonValue::Text(info->name);
        error["kind"] = JsonValue::Text(ErrorKindName(KindOf(outcome.errorCode)));
        return device;
    }
    device["health"] = Health(outcome.verdict);
    for (const CardField& field : CardFields(outcome)) AddField(device, field);
    return device;
}

}  // namespace

// A negative indent gives no line breaks at all, not even a final one.
std::string DeviceJsonLine(const CardOutcome& outcome) { return Device(outcome).Dump(-1); }

// Sets the version, the arguments and the exit status. The time, library version and messages keep
// their defaults unless the caller sets them.
JsonEnvelope CommandEnvelope(int exitStatus) {
    JsonEnvelope envelope;
    envelope.version = CARVISK_VERSION;
    envelope.argv = RememberedCommandLine();
    envelope.exitStatus = exitStatus;
    return envelope;
}

JsonValue JsonEnvelopeStart(const JsonEnvelope& envelope) {
    JsonValue root = JsonValue::Object();
    JsonValue format = JsonValue::Array();
    format.Push(JsonValue::Signed(1));
    format.Push(JsonValue::Signed(2));  // 1.1: other families' health records; 1.2: their list in read --all
    root["json_format_version"] = std::move(format);
    // `tool` points into root's members, so nothing may be added to `root` until the last use of
    // `tool`. Callers append their own members after the return.
    JsonValue& tool = root["carvisk"];
    tool["version"] = JsonValue::Text(envelope.version);
    if (!envelope.libraryVersion.empty()) tool["library_version"] = JsonValue::Text(envelope.libraryVersion);
    JsonValue argv = JsonValue::Array();
    for (const std::string& arg : envelope.argv) argv.Push(JsonValue::Text(arg));
    tool["argv"] = std::move(argv);
    JsonValue messages = JsonValue::Array();
    for (const ToolMessage& said : envelope.messages) {
        JsonValue message = JsonValue::Object();
        message["string"] = JsonValue::Text(said.text);
        message["severity"] = JsonValue::Text(said.severity);
        messages.Push(std::move(message));
    }
    tool["messages"] = std::move(messages);
    tool["exit_status"] = JsonValue::Signed(envelope.exitStatus);
    return root;
}

std::string JsonReport(const JsonEnvelope& envelope, const std::vector<CardOutcome>& outcomes,
                       JsonValue healthRecords) {
    JsonValue root = JsonEnvelopeStart(envelope);
    JsonValue& time = root["local_time"];
    time["time_t"] = JsonValue::Signed(envelope.unixTime);
    time["iso8601"] = JsonValue::Text(envelope.localTime);
    JsonValue devices = JsonValue::Array();
    for (const CardOutcome& outcome : outcomes) devices.Push(Device(outcome));
    root["devices"] = std::move(devices);
    // Empty() holds for null as well as for an empty array, so a caller with no records can pass a
    // default JsonValue and the key is left out.
    if (!healthRecords.Empty()) root["health_records"] = std::move(healthRecords);
    return root.Dump();
}

}  // namespace carvisk::cli
