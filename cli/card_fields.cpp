/*
 * Turns one card outcome into an ordered list of fields, each with its JSON place, text place,
 * unit and optional metric. Small helpers convert bytes, integers and wide strings to a field
 * value; a table object appends each field to a vector owned by the caller, and metric details are
 * then written into the entry just added. The section functions run in a fixed sequence, which
 * becomes the order of the list. Values that depend on an optional detail are added only when its
 * bit is set in the outcome. Histogram fields point into the outcome, so it must outlive the list.
 */
#include "cli/card_fields.h"

#include <array>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "cli/json_value.h"
#include "platform/utf8.h"

namespace carvisk::cli {
namespace {

// Gives two uppercase digits per byte with single spaces between, so the bytes 3 and 10 become "03
// 0A"; a count of zero gives an empty string.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::ostringstream out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) out << ' ';
        // The width lasts for one insertion only, so it is set again for each byte. Without the
        // cast to int the stream would write the byte as a character.
        out << std::uppercase << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(bytes[i]);
    }
    return out.str();
}

// Takes the length from the array's type, so a register's size cannot disagree with the count
// passed on.
template <std::size_t N>
std::string Hex(const std::array<std::uint8_t, N>& bytes) {
    return Hex(bytes.data(), N);
}

// U and S widen to exactly one alternative of the variant. A 16-bit header counter passed directly
// would convert equally well to the signed and the unsigned alternative, and the call would not
// compile.
FieldValue U(std::uint64_t value) { return value; }
FieldValue S(std::int64_t value) { return value; }
FieldValue T(const std::wstring& text) { return platform::utf8::FromUtf16Replacing(text); }

// Adds fields in order; one call per field keeps the table readable.
class Table {
public:
    explicit Table(std::vector<CardField>& fields) : fields_(fields) {}

    // A field in both the text (section, label) and the JSON (object, key).
    CardField& Add(const char* object, const char* key, const char* section, const char* label, FieldValue value,
                   const char* unit = "") {
        CardField field;
        field.jsonObject = object;
        field.key = key;
        field.textSection = section;
        field.label = label;
        field.unit = unit;
        field.value = std::move(value);
        fields_.push_back(std::move(field));
        // The reference is good only until the next field is added, since the vector may then move
        // its elements. Callers finish with it in the same statement.
        return fields_.back();
    }
    // The empty section and label keep the field out of the text report while JSON and metrics
    // still get it.
    CardField& Json(const char* object, const char* key, FieldValue value, const char* unit = "") {
        return Add(object, key, "", "", std::move(value), unit);
    }
    // The reverse case: no JSON object or key, and a missing value, so the prepared text is all
    // the field carries.
    CardField& Text(const char* section, const char* label, std::string text) {
        CardField& field = Add("", "", section, label, std::monostate{});
        field.text = std::move(text);
        return field;
    }

private:
    // Borrowed from the caller, so the table must not outlive the vector it fills.
    std::vector<CardField>& fields_;
};

// Wraps the result of Add or Json and passes the same reference back. The scale is only stored
// here; the value stays in its own unit, and whoever renders the metric applies the scale.
CardField& Metric(CardField& field, const MetricName& metric) {
    field.metric = metric.name;
    field.metricType = metric.type;
    field.help = metric.help;
    field.metricScale = metric.scale;
    return field;
}

// For the text report only, with three decimals: 1.5 used and 98.5 remaining read "1.500 % used,
// 98.500 % remaining". The same two numbers go to JSON and metrics as separate numeric fields.
std::string LifeText(const SmartReading& r) {
    std::ostringstream life;
    life << std::fixed << std::setprecision(3) << r.lifeMonitor << " % used, " << r.remainingLife << " % remaining";
    return life.str();
}

// Share of the physical blocks that are not bad, 0 to 1; missing when there are no blocks.
FieldValue GoodBlockRatio(const SmartReading& r) {
    const std::uint64_t total = r.totalPhysicalBlockCount;
    // Widening the first operand makes the sum 64-bit, so two large counts cannot wrap.
    const std::uint64_t bad = std::uint64_t{r.header.InitialBadBlockCount} + r.laterBadBlockCount;
    // More bad blocks than blocks also counts as missing, because the unsigned subtraction below
    // would wrap to a huge number. With 1000 blocks, 8 initially bad and 2 later, the result is
    // 0.99.
    if (total == 0 || bad > total) return std::monostate{};
    return static_cast<double>(total - bad) / static_cast<double>(total);
}

void AddCardAndWear(Table& t, const CardOutcome& o) {
    const SmartReading& r = o.reading;
    const SmartHeaderFields& h = r.header;
    t.Add("header", "HW_Version", "Card", "Hardware version", T(h.HW_Version));
    t.Add("header", "FW_Version", "Card", "Firmware version", T(h.FW_Version));
    t.Add("derived", "mp_version", "Card", "MP version", o.mpVersion);
    t.Add("derived", "flash_type_name", "Card", "Flash type", T(r.flashTypeName));
    std::string flashId = r.flashIdText;
    while (!flashId.empty() && flashId.back() == ' ') flashId.pop_back();
    // JSON gets the ID without its trailing spaces, while the text report keeps the string as it
    // was read.
    t.Add("derived", "flash_id", "Card", "Flash ID", flashId).text = r.flashIdText;
    t.Add("header", "HeaderVersion", "Card", "Header version", U(h.HeaderVersion));
    t.Add("header", "WPStatus", "Card", "Write protect status", U(h.WPStatus));
    t.Add("header", "ECCNumber", "Card", "ECC capacity", U(h.ECCNumber), "bits");
    t.Json("header", "FlashType", U(h.FlashType));
    t.Json("header", "FlashID", Hex(h.FlashID));
    t.Json("header", "SMART_Info_Type", U(h.SMART_Info_Type));
    // Joins the two header numbers with a dot, so 1 and 12 give "1.12".
    t.Json("header", "MPVersion", std::to_string(h.MPVersion[0]) + "." + std::to_string(h.MPVersion[1]));

    Metric(t.Add("header", "FlashPECycle", "Wear", "Rated P/E cycles", U(h.FlashPECycle), "erases"),
           metric::kRatedEraseCycles);
    Metric(t.Add("derived", "total_erase_count", "Wear", "Total erase count", U(r.totalEraseCount), "erases"),
           metric::kErasesTotal);
    Metric(t.Add("derived", "average_erase_count", "Wear", "Average erase count", S(r.averageEraseCount), "erases"),
           metric::kAverageBlockErases);
    t.Add("header", "EraseCountOffset", "Wear", "Erase count offset", U(h.EraseCountOffset), "erases");
    // These two come from the per-block counters, so without that detail they are left out rather
    // than shown as if measured. The header's own minimum and maximum below are added either way.
    if ((o.detailsRead & kDetailEraseCounts) != 0) {
        Metric(t.Add("derived", "min_erase_count", "Wear", "Min erase count (blocks)", U(r.minEraseCount), "erases"),
               metric::kMinBlockErases);
        Metric(t.Add("derived", "max_erase_count", "Wear", "Max erase count (blocks)", U(r.maxEraseCount), "erases"),
               metric::kMaxBlockErases);
    }
    t.Add("header", "MinEraseCnt", "Wear", "Min erase count (header)", U(h.MinEraseCnt), "erases");
    t.Add("header", "MaxEraseCnt", "Wear", "Max erase count (header)", U(h.MaxEraseCnt), "erases");
    t.Text("Wear", "Life", LifeText(r));
    Metric(t.Json("derived", "life_used_percent", r.lifeMonitor, "%"), metric::kLifeUsed);
    Metric(t.Json("derived", "life_remaining_percent", r.remainingLife, "%"), metric::kLifeRemaining);
    t.Json("header", "TotalEraseCount", U(h.TotalEraseCount), "erases");
}

void AddBlocksAndPower(Table& t, const CardOutcome& o) {
    const SmartReading& r = o.reading;
    const SmartHeaderFields& h = r.header;
    t.Add("header", "TotalVBCountOfFlash", "Blocks", "Virtual blocks", U(h.TotalVBCountOfFlash), "blocks");
    Metric(
        t.Add("derived", "total_physical_blocks", "Blocks", "Physical blocks", U(r.totalPhysicalBlockCount), "blocks"),
        metric::kPhysicalBlocks);
    t.Add("derived", "chip_enables", "Blocks", "Chip enables", U(r.totalCECount));
    Metric(t.Add("header", "InitialBadBlockCount", "Blocks", "Initial bad blocks", U(h.InitialBadBlockCount), "blocks"),
           metric::kInitialBadBlocks);
    Metric(t.Add("derived", "later_bad_blocks", "Blocks", "Later bad blocks", U(r.laterBadBlockCount), "blocks"),
           metric::kLaterBadBlocks);
    Metric(t.Add("derived", "spare_blocks", "Blocks", "Spare blocks", U(r.minSpareBlockCount), "blocks"),
           metric::kSpareBlocks);
    // The C interface reports this count in 16 bits; the report keeps that form.
    if ((o.detailsRead & kDetailRunTimeBad) != 0) {
        // The cast keeps the low 16 bits, so a count of 65537 would be reported as 1.
        Metric(t.Add("derived", "ecc_uncorrectable_blocks", "Blocks", "ECC uncorrectable blocks",
                     U(static_cast<std::uint16_t>(r.eccUncorrectableCount)), "blocks"),
               metric::kEccUncorrectableBlocks);
    }
    // The ratio may be missing; the field is still added, and its empty value keeps it out of JSON
    // and metrics.
    Metric(t.Json("derived", "good_block_ratio", GoodBlockRatio(r), "ratio"), metric::kGoodBlockRatio);
    t.Json("header", "TotalVBCountWithHash", U(h.TotalVBCountWithHash), "blocks");
    t.Json("header", "LaterBadBlockCount", U(h.LaterBadBlockCount), "blocks");
    t.Json("header", "SpareBlockCount", U(h.SpareBlockCount), "blocks");
    t.Json("header", "TotalCECount", U(h.TotalCECount));
    t.Json("header", "PlanesPerVPage", U(h.PlanesPerVPage));
    t.Json("header", "VB_GapOffset", U(h.VB_GapOffset));
    t.Json("header", "VB_GapNumber", U(h.VB_GapNumber));

    Metric(t.Add("header", "PowerCycleCount", "Power", "Power cycles", U(h.PowerCycleCount)), metric::kPowerCycles);
    Metric(t.Add("header", "AbnormalShutDownCount", "Power", "Abnormal shutdowns", U(h.AbnormalShutDownCount)),
           metric::kAbnormalShutdowns);
    t.Json("header", "WriteCnt", U(h.WriteCnt));
    t.Json("header", "TempWriteCnt", U(h.TempWriteCnt));
    t.Json("header", "ReadCntVBNum", U(h.ReadCntVBNum));
    t.Json("header", "SMART_TransferCnt", U(h.SMART_TransferCnt));
    t.Json("header", "SMART_TransferCnt4LS", U(h.SMART_TransferCnt4LS));
    t.Json("header", "SMART_XfrCnt_GRC", U(h.SMART_XfrCnt_GRC));
    t.Json("header", "PrepareBusy", U(h.PrepareBusy));
    t.Json("header", "WritableOnceFlag", U(h.WritableOnceFlag));
    t.Json("header", "CMD42Lock", U(h.CMD42Lock));
    t.Json("header", "FirmwareLock", U(h.FirmwareLock));
}

void AddRegisters(Table& t, const CardOutcome& o) {
    const SmartReading& r = o.reading;
    const SmartHeaderFields& h = r.header;
    const bool present = r.registersPresent;
    // Without registers this yields the empty alternative, which keeps the raw bytes out of JSON.
    // The text set beside each use then says "not reported"; when registers are present that text
    // is empty, so the hex value itself is shown.
    const auto raw = [present](const std::string& hex) { return present ? FieldValue(hex) : FieldValue(); };
    t.Add("registers.cid", "raw", "Registers", "CID", raw(Hex(h.SD_CID))).text = present ? "" : "not reported";
    t.Add("registers.csd", "raw", "Registers", "CSD", raw(Hex(h.SD_CSD))).text = present ? "" : "not reported";
    t.Add("registers.scr", "raw", "Registers", "SCR", raw(Hex(h.SD_SCR))).text = present ? "" : "not reported";
    t.Add("registers.cid", "manufacturer", "Registers", "Manufacturer", r.manufacturerName);
    t.Add("registers.cid", "customized_id", "Registers", "Customized ID", T(r.cid.customizedId));
    t.Add("registers.cid", "product_revision", "Registers", "Product revision", U(r.cid.productRevision));
    t.Add("registers.cid", "serial_number", "Registers", "Serial number", U(r.cid.serialNumber));
    t.Add("registers.cid", "manufacturing_date", "Registers", "Manufacturing date", T(r.cid.manufacturingDate));
    t.Json("registers.cid", "manufacturing_year", S(r.cid.manufacturingYear));
    t.Json("registers.cid", "manufacturing_month", S(r.cid.manufacturingMonth));
    // A capacity of zero adds no field at all, so no metric claims a card of zero bytes. A value
    // of 512 MiB is stored as 536870912.
    if (r.csdCapacityMiB != 0) {
        Metric(t.Json("registers.csd", "capacity_bytes", U(r.csdCapacityMiB * 1024u * 1024u), "bytes"),
               metric::kCapacityBytes);
    }
}

// The title becomes the section heading and the label stays empty, since the bins take the place
// of a single value.
void AddHistogram(Table& t, const char* key, const char* title, const std::shared_ptr<const SmartHistogram>& h) {
    CardField& field = t.Add("histograms", key, title, "", std::monostate{});
    // A plain pointer that takes no share in ownership: the outcome's reading keeps the histogram
    // alive. A null one leaves a field with neither bins nor value.
    field.histogram = h.get();
}

}  // namespace

std::string ValueText(const FieldValue& value) {
    if (const auto* s = std::get_if<std::int64_t>(&value)) return std::to_string(*s);
    if (const auto* u = std::get_if<std::uint64_t>(&value)) return std::to_string(*u);
    if (const auto* d = std::get_if<double>(&value)) {
        std::ostringstream out;
        out << *d;
        return out.str();
    }
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return "";
}

// Call it with an outcome that stays alive while the fields are in use, not with a temporary.
// Reordering the calls below reorders the report.
std::vector<CardField> CardFields(const CardOutcome& outcome) {
    std::vector<CardField> fields;
    Table table(fields);
    AddCardAndWear(table, outcome);
    AddBlocksAndPower(table, outcome);
    AddRegisters(table, outcome);
    // The same bit that admits the per-block minimum and maximum admits this histogram, so they
    // appear or vanish together. Read counts have their own bit.
    if ((outcome.detailsRead & kDetailEraseCounts) != 0) {
        AddHistogram(table, "erase_count", "Erase count histogram", outcome.reading.eraseHistogram);
    }
    if ((outcome.detailsRead & kDetailReadCounts) != 0) {
        AddHistogram(table, "read_count", "Read count histogram", outcome.reading.readHistogram);
    }
    table.Text("Library", "Library version", outcome.libraryVersion);
    return fields;
}

}  // namespace carvisk::cli
