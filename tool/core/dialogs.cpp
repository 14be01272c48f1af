#include "tool/core/dialogs.h"

namespace carvisk::tool {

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
