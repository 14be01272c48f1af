/*
 * Follows a command record on its way to the device: fields set on a record become a platform
 * request through MakeScsiRequest, the request becomes an 80-byte area through
 * EncodeScsiPassThroughDirect, and DecodeScsiPassThroughDirect reads a returned area back into a
 * request. The area images are literal bytes, so a field that moves shows up as a mismatch. No
 * device is opened. The area tests run with pointer widths 4 and 8, so both layouts are checked
 * whatever width the test itself is built for.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/cbw_param.h"
#include "library/transport/vr22k_cbw.h"
#include "platform/scsi_pass_through_area.h"

namespace carvisk {
namespace {

using platform::DecodeScsiPassThroughDirect;
using platform::EncodeScsiPassThroughDirect;
using platform::ScsiPassThroughArea;
using platform::ScsiPassThroughLayoutFor;

// Shared sample: a two-block read of 1024 bytes at address 0x01020304. The expected byte arrays in
// the tests are worked out from these numbers, so a change here has to be carried over to them.
CCbwParam ReadTenRecord() {
    CCbwParam record;
    // Clears command bytes and lengths, so it must come before the setters. It leaves the
    // direction alone, which is why that is set explicitly.
    record.Reset();
    record.SetTransferLength(2 * 512);
    record.SetDirection(CCbwParam::kDirectionIn);
    record.SetCommandLength(10);
    record.SetOpcodePair(0x28, 0x00);
    record.SetBigEndian32(0x01020304);
    record.SetBigEndian16(0x0002);
    return record;
}

TEST(CCbwParam, BigEndianFieldsAndResetKeepDirection) {
    CCbwParam record = ReadTenRecord();
    const std::uint8_t* cdb = record.CommandBytes();
    // The address fills bytes 2 to 5 with its high byte first, and the count 0x0002 fills bytes 7
    // and 8, leaving byte 6 at zero.
    const std::vector<std::uint8_t> expected = {0x28, 0, 1, 2, 3, 4, 0, 0, 2, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(cdb, cdb + 10), expected);

    // `cdb` was taken before this reset and is read again after it, so the record has to clear its
    // bytes in place.
    record.Reset();
    EXPECT_EQ(record.TransferLength(), 0u);
    EXPECT_EQ(record.CommandLength(), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(cdb, cdb + 16), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(record.Direction(), CCbwParam::kDirectionIn);  // senders set it after a reset
}

// The two records share their code; only the 16-bit field's place differs, by design.
TEST(CommandRecord, TheSixteenBitFieldSitsWhereEachCommandSetHasIt) {
    CCbwParam scsi;
    CVr22kCbw vendor;
    scsi.SetBigEndian16(0x1234);
    vendor.SetBigEndian16(0x1234);
    const std::uint8_t* s = scsi.CommandBytes();
    const std::uint8_t* v = vendor.CommandBytes();
    // The three-byte window takes in the neighbour of the field: 12 34 sits at bytes 7 and 8 here
    // but at 6 and 7 in the vendor record, and the spare byte must stay zero. Neither record was
    // reset, so a new one has to start out cleared.
    EXPECT_EQ(std::vector<std::uint8_t>(s + 6, s + 9), (std::vector<std::uint8_t>{0, 0x12, 0x34}));
    EXPECT_EQ(std::vector<std::uint8_t>(v + 6, v + 9), (std::vector<std::uint8_t>{0x12, 0x34, 0}));

    vendor.SetCommandLength(12);
    vendor.SetDirection(CVr22kCbw::kDirectionIn);
    vendor.SetTransferLength(512);
    // Only the request is built and nothing is sent, so a null buffer will do despite the length
    // of 512.
    const platform::ScsiRequest request = MakeScsiRequest(vendor, nullptr, 3);
    EXPECT_EQ(request.cdbLength, 12);
    EXPECT_EQ(std::vector<std::uint8_t>(request.cdb, request.cdb + 12), std::vector<std::uint8_t>(v, v + 12));
    EXPECT_EQ(request.direction, platform::ScsiDirection::In);
}

// The length can override the record's direction: Out with 512 bytes stays Out, but Out with 0
// bytes has no data phase and becomes None.
TEST(ScsiRequest, DirectionFollowsRecordAndDataPhase) {
    struct Case {
        std::uint8_t direction;
        std::uint32_t length;
        platform::ScsiDirection expected;
    };
    const Case cases[] = {
        {CCbwParam::kDirectionIn, 8, platform::ScsiDirection::In},
        {CCbwParam::kDirectionOut, 512, platform::ScsiDirection::Out},
        {CCbwParam::kDirectionOut, 0, platform::ScsiDirection::None},
    };
    for (const Case& c : cases) {
        CCbwParam record;
        record.SetDirection(c.direction);
        record.SetTransferLength(c.length);
        record.SetCommandLength(10);
        // Smaller than the 512-byte case needs, because only its address is compared and the
        // request never goes out.
        std::uint8_t buffer[8];
        const platform::ScsiRequest request = MakeScsiRequest(record, buffer, 6);
        EXPECT_EQ(request.direction, c.expected);
        EXPECT_EQ(request.transferLength, c.length);
        EXPECT_EQ(request.cdbLength, 10);
        EXPECT_EQ(request.buffer, buffer);
        EXPECT_EQ(request.timeoutSeconds, 6u);
    }
}

// Byte images of the whole 80-byte area as the 32-bit and 64-bit structures lay it out.
TEST(ScsiPassThrough, AreaIsByteExactForBothPointerWidths) {
    const platform::ScsiRequest request = MakeScsiRequest(ReadTenRecord(), nullptr, 6);
    // The buffer address is passed as a number, which lets a 64-bit build check the 32-bit image.
    // Its four different bytes show the order: 0x11223344 is stored as 44 33 22 11.
    const ScsiPassThroughArea narrow = EncodeScsiPassThroughDirect(request, 0x11223344u, 4);
    ScsiPassThroughArea expected32{};
    const std::uint8_t head32[] = {44,   0,    0xFF, 0,    1, 0, 10, 24, 1, 0, 0, 0,  // Length .. DataIn, padding
                                   0x00, 0x04, 0,    0,                               // DataTransferLength 1024
                                   6,    0,    0,    0,                               // TimeOutValue
                                   0x44, 0x33, 0x22, 0x11,                            // DataBuffer
                                   48,   0,    0,    0,                               // SenseInfoOffset
                                   0x28, 0,    1,    2,    3, 4, 0,  0,  2, 0};       // Cdb
    // Only the head is copied; the rest of the area stays zero, so the comparison also covers the
    // unused command bytes and the sense room.
    std::copy(std::begin(head32), std::end(head32), expected32.begin());
    EXPECT_EQ(narrow, expected32);

    const ScsiPassThroughArea wide = EncodeScsiPassThroughDirect(request, 0x0102030405060708ull, 8);
    ScsiPassThroughArea expected64{};
    // The time-out ends at byte 20, but an 8-byte pointer must start at a multiple of 8, so four
    // padding bytes move it to 24. The command then ends at 52, the length rounds up to 56, and 24
    // sense bytes from there fill the 80 exactly.
    const std::uint8_t head64[] = {56,   0,    0xFF, 0, 1, 0, 10, 24, 1, 0, 0, 0,
                                   0x00, 0x04, 0,    0, 6, 0, 0,  0,  0, 0, 0, 0,  // alignment of DataBuffer
                                   8,    7,    6,    5, 4, 3, 2,  1,               // DataBuffer
                                   56,   0,    0,    0,                            // SenseInfoOffset
                                   0x28, 0,    1,    2, 3, 4, 0,  0,  2, 0};
    std::copy(std::begin(head64), std::end(head64), expected64.begin());
    EXPECT_EQ(wide, expected64);
}

TEST(ScsiPassThrough, ZeroTimeoutMeansTenSecondsAndOutCarriesDataInZero) {
    CCbwParam record;
    record.Reset();
    record.SetDirection(CCbwParam::kDirectionOut);
    record.SetCommandLength(12);
    const platform::ScsiRequest request = MakeScsiRequest(record, nullptr, 0);
    // The fields up to the time-out at byte 16 have the same place in both layouts, so fixed
    // indexes serve both widths. The reset left a transfer length of 0, so the request's direction
    // is None, which is encoded as 0 in byte 8.
    for (std::size_t width : {4u, 8u}) {
        const ScsiPassThroughArea area = EncodeScsiPassThroughDirect(request, 0, width);
        EXPECT_EQ(area[16], 10);
        EXPECT_EQ(area[8], 0);
        EXPECT_EQ(area[6], 12);
    }
}

TEST(ScsiPassThrough, DecodeTakesStatusAndSenseFromTheTargetOffset) {
    for (std::size_t width : {4u, 8u}) {
        ScsiPassThroughArea area{};
        area[2] = 0x02;  // CHECK CONDITION
        // Fewer than the 24 bytes an encoded area asks for; the decoded sense length must follow
        // this returned value.
        area[7] = 18;
        // Depends on the width, 48 or 56 in the images above, so a decoder with one fixed offset
        // would fail one of the two rounds.
        const std::uint32_t sense = ScsiPassThroughLayoutFor(width).senseOffset;
        area[sense] = 0x70;
        area[sense + 2] = 0x06;
        area[sense + 17] = 0xAB;
        platform::ScsiRequest request;
        request.transferLength = 1024;
        // Little-endian 00 02 is 0x0200, or 512 bytes moved, which leaves a residual of 1024 - 512
        // = 512.
        area[12] = 0x00;  // the driver moved 512 of the 1024 bytes
        area[13] = 0x02;
        DecodeScsiPassThroughDirect(area, width, request);
        EXPECT_EQ(request.residual, 512u);
        EXPECT_EQ(request.scsiStatus, 0x02);
        ASSERT_EQ(request.senseLength, 18);
        EXPECT_EQ(request.sense[0], 0x70);
        EXPECT_EQ(request.sense[2], 0x06);
        EXPECT_EQ(request.sense[17], 0xAB);
    }
}

}  // namespace
}  // namespace carvisk
