// The vendor card reader as a device: opened by its path on one of two roads (a subclass each), it
// sends one command block with its data phase and, when the reader reports a failure, fetches the
// reader's detail error and raises it. Every successful paced command is followed by a
// load-dependent pause.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/transport/vr22k_cbw.h"
#include "library/transport/vr22k_pacing.h"
#include "platform/platform.h"

namespace carvisk {

class CVr22kDevice {
public:
    CVr22kDevice(const CVr22kDevice&) = delete;
    CVr22kDevice& operator=(const CVr22kDevice&) = delete;
    virtual ~CVr22kDevice();

    // Close, then open the path again; 0x1001 "[Reader Lost]: Cannot open USB device." on failure.
    void Open();
    void Close() { CloseRoad(); }
    virtual bool IsOpen() const = 0;
    const std::wstring& Path() const { return path_; }

    // Transfer; a failed transfer raises the reader's detail error, a good one is paced when asked.
    void Send(CVr22kCbw& record, void* data, bool pace);

    // True when the reader carried the command out completely.
    virtual bool Transfer(CVr22kCbw& record, void* data) = 0;
    virtual void ResetDevice() = 0;
    virtual std::uint16_t GetDriverVersion() = 0;

protected:
    // Opens nothing: each road's constructor calls Open, whose error leaves it.
    CVr22kDevice(platform::ReaderService& readers, std::wstring path, std::unique_ptr<CReaderPacing> pacing);

    // The road's own device: opened by its own method of the service, kept by the subclass.
    virtual platform::Status OpenRoad(platform::ReaderService& readers, const std::wstring& path) = 0;
    virtual void CloseRoad() = 0;
    CReaderPacing& Pacing() { return *pacing_; }

private:
    [[noreturn]] void RaiseDetailError();

    platform::ReaderService& readers_;
    std::wstring path_;
    std::unique_ptr<CReaderPacing> pacing_;
};

// Through the reader's own driver: command block wrappers, pipe resets, driver version.
class CVendorVr22kDevice final : public CVr22kDevice {
public:
    static constexpr int kPipeEp1 = 0;
    static constexpr int kPipeEp2 = 1;

    // `pacing` null: the system's processor load and Sleep.
    CVendorVr22kDevice(platform::ReaderService& readers, std::wstring path,
                       std::unique_ptr<CReaderPacing> pacing = nullptr);
    bool IsOpen() const override { return handle_ != nullptr; }
    bool Transfer(CVr22kCbw& record, void* data) override;
    void ResetDevice() override;
    std::uint16_t GetDriverVersion() override;

private:
    platform::Status OpenRoad(platform::ReaderService& readers, const std::wstring& path) override;
    void CloseRoad() override { handle_.reset(); }

    std::unique_ptr<platform::DriverRoadDevice> handle_;  // null while closed
};

// Through the system's mass-storage driver: the command bytes as a SCSI pass-through request.
class CNativeVr22kDevice final : public CVr22kDevice {
public:
    static constexpr int kPassThroughCalls = 10;
    static constexpr std::uint32_t kRetryPauseMs = 100;
    static constexpr std::uint32_t kTimeoutSeconds = 10;

    CNativeVr22kDevice(platform::ReaderService& readers, std::wstring path,
                       std::unique_ptr<CReaderPacing> pacing = nullptr);
    ~CNativeVr22kDevice() override;
    bool IsOpen() const override { return handle_ != nullptr; }
    // Up to ten pass-through calls 100 ms apart; all failing raises "[Error] : Native SCSI command."
    bool Transfer(CVr22kCbw& record, void* data) override;
    void ResetDevice() override {}
    std::uint16_t GetDriverVersion() override { return 0; }

private:
    platform::Status OpenRoad(platform::ReaderService& readers, const std::wstring& path) override;
    void CloseRoad() override { handle_.reset(); }

    std::unique_ptr<platform::PassThroughDevice> handle_;  // null while closed
};

}  // namespace carvisk
