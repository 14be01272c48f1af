/*
 * Translates the reader's detail record into a CError by using its error code as an index into a
 * table. The order of the rows is therefore part of the reader's protocol: a row moved or inserted
 * changes the meaning of every code after it.
 */
#include "library/transport/vr22k_errors.h"

#include <string>

namespace carvisk::vr22k {
namespace {

struct DetailRow {
    std::int32_t code;
    const wchar_t* text;
    bool namesCommand;  // "CMD" + number + text
};

// Indexed by the record's error code (byte 13).
constexpr DetailRow kDetailRows[] = {
    {code::kCardInitTimeout, L"[Error] : Card initialization timeout.", false},
    {code::kReceiveDataTimeout, L" receive data timeout.", true},
    {code::kProgramTimeout, L" program timeout.", true},
    {code::kNoResponse, L" no response.", true},
    {code::kDataCrcStatus, L" data CRC status error.", true},
    {code::kDataCrc16, L" data CRC16 error.", true},
    {code::kDataBusy, L" data 0 is busy.", true},
    {code::kCardEcc, L" Card ECC failed.", true},
    {code::kCcError, L" CC error.", true},
    {code::kShortCircuit, L"[Error] : Short circuit card.", false},
    {code::kResponseCrc7, L" response CRC7 error.", true},
    {code::kOverCurrent, L"[Error] : Card over current.", false},
};

}  // namespace

// With both marks present, command 24 in byte 11 and code 2 in byte 13, the message is "CMD24
// program timeout.".
CError DetailError(const std::uint8_t (&record)[kDetailRecordBytes]) {
    const std::uint8_t errorCode = record[13];
    // Guards the table lookup: twelve rows make 0..11 valid. A record left all zero fails on its
    // marks.
    if (record[2] != 0xF0 || record[12] != 1 || errorCode >= std::size(kDetailRows)) {
        return CError(code::kUsbTransaction, L" USB Transaction Error.");
    }
    const DetailRow& row = kDetailRows[errorCode];
    if (!row.namesCommand) return CError(row.code, row.text);
    return CError(row.code, L"CMD" + std::to_wstring(record[11]) + row.text);
}

}  // namespace carvisk::vr22k
