// One-shot parser that turns the text of an INI-style file into sections and entries.
//
// The text is scanned forward only. Comments ("//" to the next CR LF, "/*" to "*/") are tracked one
// at a time in [commentStart_, commentEnd_]; every search skips hits that fall inside the current
// comment and then moves on to the next one.
#pragma once

#include <cstddef>
#include <string>

#include "common/ini_file.h"

namespace carvisk {

class CIniFileLoader {
public:
    CIniFileLoader(std::wstring text, std::wstring path);

    // Parses the whole text into `sections` (cleared first). Raises CIniFileError 0x5000 on a
    // syntax error; the first occurrence of a section name or key wins.
    void Load(CIniFile::Sections& sections);

private:
    static constexpr std::size_t kNone = std::wstring::npos;

    void NextComment();
    std::size_t FindOutsideComments(wchar_t c, std::size_t from);
    std::size_t SkipBlanksOutsideComments(std::size_t from);
    void ReadToken(std::wstring& out, wchar_t terminator);

    // Index just after the current comment; 0 before the first NextComment.
    std::size_t AfterComment() const { return commentEnd_ + 1; }
    std::size_t Length() const { return text_.size(); }
    [[noreturn]] void SyntaxError(const std::wstring& what, std::size_t position) const;

    std::wstring text_;
    std::wstring path_;
    std::size_t readPos_ = 0;
    std::size_t commentStart_ = 0;
    std::size_t commentEnd_ = kNone;  // "-1": nothing scanned yet
};

}  // namespace carvisk
