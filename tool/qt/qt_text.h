#pragma once
// The tool's core speaks std::wstring (as the Win32 window does); Qt wants QString.
#include <QString>
#include <string>

namespace carvisk::tool {

inline QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
inline QString Q(const wchar_t* text) { return QString::fromWCharArray(text); }

}  // namespace carvisk::tool
