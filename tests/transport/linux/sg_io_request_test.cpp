/*
 * Checks both halves of sending a SCSI command through SG_IO: the header built from a ScsiRequest,
 * and the request fields filled from the answered header. The first test calls BuildSgIoRequest
 * and submits nothing. The second runs SendThroughSgIo against a channel that writes a scripted
 * answer into the header, as the kernel would.
 */
#include "platform/linux/sg_io_request.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace carvisk::platform::native {
namespace {

TEST(SgIoRequest, HeaderCarriesCdbDirectionBufferAndTimeout) {
    struct Case {
        ScsiDirection direction;
        std::uint32_t length;
        std::uint32_t timeout;
        int expectedDirection;
        unsigned expectedTimeoutMs;
    };
    // Seconds become milliseconds, so 2 gives 2000. A length of 0 overrides the direction: the
    // last row asks for In but must get SG_DXFER_NONE and a null data pointer.
    const Case cases[] = {
        {ScsiDirection::In, 8, 2, SG_DXFER_FROM_DEV, 2000},
        {ScsiDirection::Out, 1024, 6, SG_DXFER_TO_DEV, 6000},
        {ScsiDirection::None, 0, 0, SG_DXFER_NONE, 10000},  // no time-out given: 10 s
        {ScsiDirection::In, 0, 1, SG_DXFER_NONE, 1000},     // no data phase
    };
    for (const Case& c : cases) {
        // Left unset on purpose of the check: only the addresses are compared. The size fits the
        // longest row, 1024.
        std::uint8_t data[1024];
        unsigned char sense[32];
        ScsiRequest request;
        request.cdb[0] = 0x28;
        request.cdbLength = 10;
        request.direction = c.direction;
        request.buffer = data;
        request.transferLength = c.length;
        request.timeoutSeconds = c.timeout;
        const sg_io_hdr_t header = BuildSgIoRequest(request, sense, sizeof sense);
        EXPECT_EQ(header.interface_id, 'S');
        EXPECT_EQ(header.dxfer_direction, c.expectedDirection);
        EXPECT_EQ(header.cmd_len, 10);
        // The header points at the request's own command bytes and at the sense buffer rather than
        // holding copies, so both must outlive it.
        EXPECT_EQ(header.cmdp, request.cdb);
        EXPECT_EQ(header.dxfer_len, c.length);
        EXPECT_EQ(header.dxferp, c.length != 0 ? data : nullptr);
        EXPECT_EQ(header.sbp, sense);
        EXPECT_EQ(header.mx_sb_len, sizeof sense);
        EXPECT_EQ(header.timeout, c.expectedTimeoutMs);
    }
}

// Answers the submitted header as a scripted device would.
struct SgIoScript {
    // A non-zero errno means the call itself failed; the other fields are then never put into the
    // header.
    int error = 0;
    unsigned short hostStatus = 0, driverStatus = 0;
    unsigned char status = 0;
    std::vector<unsigned char> sense;
    int resid = 0;
};

class ScriptedSgIoChannel final : public SgIoChannel {
public:
    explicit ScriptedSgIoChannel(SgIoScript script) : script_(std::move(script)) {}
    int Submit(sg_io_hdr_t& header) override {
        const SgIoScript& s = script_;
        if (s.error != 0) return s.error;
        header.host_status = s.hostStatus;
        header.driver_status = s.driverStatus;
        header.status = s.status;
        // Sense data goes to wherever the header points, so it must fit that buffer; the longest
        // here is 3 bytes. The guard avoids a memcpy from an empty vector, whose data pointer may
        // be null.
        if (!s.sense.empty()) std::memcpy(header.sbp, s.sense.data(), s.sense.size());
        header.sb_len_wr = static_cast<unsigned char>(s.sense.size());
        header.resid = s.resid;
        return 0;
    }

private:
    SgIoScript script_;
};

// Delivered means that the device answered, not that it was content: a check condition counts as
// delivered and Ok, and the caller has to read `scsiStatus`.
TEST(SgIoRequest, OnlyCompletedCommandsCountAsDelivered) {
    struct Case {
        const char* what;
        SgIoScript script;
        Status status;
        bool delivered;
        std::uint8_t scsiStatus;
        std::uint8_t senseLength;
        std::uint32_t residual = 0;
    };
    // Driver status alone does not decide: 0x08 comes with sense data and is accepted, 0x06 is a
    // time-out and is not. In the short transfer 5 of the 8 bytes are left over, so 3 arrived.
    const Case cases[] = {
        {"good", {}, Status::Ok, true, 0, 0},
        {"short transfer", {0, 0, 0, 0, {}, 5}, Status::Ok, true, 0, 0, 5},
        {"check condition with sense", {0, 0, 0x08, 0x02, {0x70, 0, 0x02}}, Status::Ok, true, 0x02, 3},
        {"ioctl failed", {EIO, 0, 0, 0, {}}, Status::IoError, false, 0, 0},
        {"empty reader", {ENOMEDIUM, 0, 0, 0, {}}, Status::NotReady, false, 0, 0},
        {"host adapter lost it", {0, 0x01, 0, 0, {}}, Status::IoError, false, 0, 0},
        {"driver time-out", {0, 0, 0x06, 0, {}}, Status::IoError, false, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedSgIoChannel channel(c.script);
        std::uint8_t data[8] = {};
        ScsiRequest request;
        request.cdb[0] = 0x25;
        request.cdbLength = 10;
        request.direction = ScsiDirection::In;
        request.buffer = data;
        request.transferLength = 8;
        EXPECT_EQ(SendThroughSgIo(channel, request), c.status) << c.what;
        EXPECT_EQ(request.delivered, c.delivered) << c.what;
        EXPECT_EQ(request.scsiStatus, c.scsiStatus) << c.what;
        EXPECT_EQ(request.senseLength, c.senseLength) << c.what;
        EXPECT_EQ(request.residual, c.residual) << c.what;
        // Shows that the sense bytes ended up in the request itself, not just their count.
        if (c.senseLength != 0) {
            EXPECT_EQ(request.sense[2], 0x02) << c.what;
        }
    }
}

}  // namespace
}  // namespace carvisk::platform::native
