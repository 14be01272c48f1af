// Time, paths, text, page memory and shared libraries on Windows.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/native_services.h"
#include "platform/win32/windows_api.h"

namespace carvisk::platform {

// Puts small portable functions over Win32 calls, keeping no state between them. Failure shows in
// the result: the text conversions and ExecutableFolder give an empty string, AllocatePages and
// LoadDynamicLibrary a null pointer. A loaded library is owned by the object returned, and freed
// with it. TickCount wraps to 0 after about 49.7 days, so measure intervals by unsigned
// subtraction.
std::uint32_t TickCount() { return ::GetTickCount(); }

void SleepMs(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

LocalTime CurrentLocalTime() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::wstring UserFolderPath(UserFolder) { return {}; }

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode works on console handles only, so a stream redirected to a file or pipe gives
    // false.
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::optional<std::string> TrustedEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copied, since a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
}

bool FolderIsWritable(const std::wstring&) { return true; }

std::wstring ExecutableFolder() {
    // Long paths may exceed MAX_PATH; grow until the name fits (bounded at the longest NT path).
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<wchar_t> buffer(size);
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), size);
        if (n == 0) return {};
        // A cut-off name fills the buffer and returns size itself, so only a smaller n is
        // complete. A miss at 260 characters is retried with 520.
        if (n < size) {
            std::wstring path(buffer.data(), n);
            const auto slash = path.find_last_of(L"\\/");
            // Cuts before the last separator: C:\Tools\app.exe gives C:\Tools.
            return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
        }
    }
    return {};
}

wchar_t PathSeparator() { return L'\\'; }

std::wstring DeviceAccessAdvice() { return L"run the program as administrator"; }

namespace {

bool HasLoneSurrogate(std::wstring_view wide) {
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t unit = wide[i];
        // A low surrogate met here has no high one before it, because the step below jumps over
        // the second half of each valid pair.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return true;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // D83D followed by DE00 is a pair and passes; D83D followed by 0041, or at the end of
            // the text, does not.
            if (i + 1 >= wide.size() || wide[i + 1] < 0xDC00 || wide[i + 1] > 0xDFFF) return true;
            ++i;
        }
    }
    return false;
}

}  // namespace

std::wstring SystemTextToUtf16(std::string_view narrow) {
    // The API takes the length as an int, so a larger size would not survive the cast below.
    if (narrow.empty() || narrow.size() > 0x7FFFFFFF) return {};
    const int length = static_cast<int>(narrow.size());
    // The first call only measures. With an explicit length no terminating NUL is counted, and
    // MB_ERR_INVALID_CHARS makes malformed input fail instead of being converted with substitutes.
    const int needed = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    const int done = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), length, out.data(), needed);
    if (done <= 0) return {};
    out.resize(static_cast<std::size_t>(done));
    return out;
}

std::string Utf16ToSystemText(std::wstring_view wide) {
    // Lone surrogates are refused here because the conversion below, with flags of 0, does not
    // report them as errors.
    if (wide.empty() || wide.size() > 0x7FFFFFFF || HasLoneSurrogate(wide)) return {};
    const int length = static_cast<int>(wide.size());
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    const int done = ::WideCharToMultiByte(CP_ACP, 0, wide.data(), length, out.data(), needed, nullptr, nullptr);
    if (done <= 0) return {};
    out.resize(static_cast<std::size_t>(done));
    return out;
}

void* AllocatePages(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    // The pages arrive zeroed, and the size is rounded up to whole pages.
    return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void FreePages(void* pages, std::size_t /*bytes*/) {
    // MEM_RELEASE demands a size of 0 and the exact address AllocatePages returned, which is why
    // the byte count goes unused.
    if (pages != nullptr) ::VirtualFree(pages, 0, MEM_RELEASE);
}

namespace {

class WindowsLibrary final : public DynamicLibrary {
public:
    explicit WindowsLibrary(HMODULE module) : module_(module) {}
    // Pointers obtained from Symbol must not be used once this has run.
    ~WindowsLibrary() override { ::FreeLibrary(module_); }
    WindowsLibrary(const WindowsLibrary&) = delete;
    WindowsLibrary& operator=(const WindowsLibrary&) = delete;
    void* Symbol(const char* name) override {
        // A data pointer is what the seam hands out; the caller casts it back to the function type.
        return reinterpret_cast<void*>(::GetProcAddress(module_, name));
    }

private:
    HMODULE module_;
};

std::string SystemMessage(DWORD error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // argument, so LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone,
    // as no arguments are supplied for them.
    const DWORD n =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) ::LocalFree(text);
    // System messages usually end in a line break, which would split the line a caller puts them
    // in.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    // Without a system text the number still gets through, as in "error 126".
    return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::wstring& path, std::string& error) {
    if (!native::IsUsablePath(path)) {
        error = "invalid library path";
        return nullptr;
    }
    HMODULE module = ::LoadLibraryW(path.c_str());
    if (module == nullptr) {
        error = SystemMessage(::GetLastError());
        return nullptr;
    }
    // Clears a message left from an earlier attempt, so error is empty exactly when a library is
    // returned.
    error.clear();
    return std::make_unique<WindowsLibrary>(module);
}

}  // namespace carvisk::platform
