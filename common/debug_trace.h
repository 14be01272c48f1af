// Debug output: an abstract text sink, a sink that discards everything, a file sink, and a tracer
// that owns a file sink. Nothing in the deliverables writes through them by default.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "common/io_file.h"

namespace carvisk {

class CDebugInfo {
public:
    virtual ~CDebugInfo() = default;
    virtual void WriteLine(const std::wstring& text) = 0;
    // printf-style wide formatting ("%ls" for wide strings, "%d", ...), then WriteLine.
    virtual void WriteFormat(const wchar_t* format, ...) = 0;
    virtual CDebugInfo& operator<<(const std::wstring& text) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
};

class CDummyDebugInfo final : public CDebugInfo {
public:
    void WriteLine(const std::wstring&) override {}
    void WriteFormat(const wchar_t*, ...) override {}
    CDebugInfo& operator<<(const std::wstring&) override { return *this; }
    void SetEnabled(bool) override {}
    bool IsEnabled() const override { return false; }
};

// Writes UTF-16LE text (no line ends added) to a file, only while enabled; it can be enabled only
// while its file is open.
class CDebugFile final : public CDebugInfo {
public:
    CDebugFile() = default;
    ~CDebugFile() override;

    // Creates (or truncates) the trace file; output still waits for SetEnabled(true).
    void Open(platform::FileService& files, const std::wstring& path);
    void WriteLine(const std::wstring& text) override;
    void WriteFormat(const wchar_t* format, ...) override;
    CDebugInfo& operator<<(const std::wstring& text) override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return enabled_; }

private:
    CIoFile file_;
    bool enabled_ = false;
};

// Owns a file sink behind its own lock, with a level for callers that want to grade their output.
class CTracer {
public:
    explicit CTracer(std::uint8_t level);
    CTracer(const CTracer&) = delete;
    CTracer& operator=(const CTracer&) = delete;

    std::uint8_t Level() const { return level_; }
    CDebugFile& File() { return file_; }
    // Held by anyone writing through File() from more than one thread.
    std::mutex& Mutex() { return mutex_; }

private:
    std::mutex mutex_;
    std::uint8_t level_;
    CDebugFile file_;
};

}  // namespace carvisk
