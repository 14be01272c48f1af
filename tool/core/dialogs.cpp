#include "tool/core/dialogs.h"

#include <cstdio>

#include "platform/utf8.h"

namespace carvisk::tool {

void ConsoleDialogs::ShowError(const std::wstring& text) {
    std::fprintf(stderr, "error: %s\n", platform::utf8::FromUtf16Replacing(text).c_str());
}

void ConsoleDialogs::ShowInformation(const std::wstring& text) {
    std::fprintf(stderr, "%s\n", platform::utf8::FromUtf16Replacing(text).c_str());
}

std::wstring NulSeparatedFilter(const std::wstring& filter) {
    std::wstring list = filter;
    for (wchar_t& c : list) {
        if (c == L'|') c = L'\0';
    }
    // An empty filter is no filter at all: the list is just its terminator.
    if (!list.empty()) list.push_back(L'\0');
    list.push_back(L'\0');
    return list;
}

}  // namespace carvisk::tool
