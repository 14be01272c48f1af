/*
 * Parses text of the form [name] key=value; into nested containers in one forward pass. Load
 * drives ReadToken, which moves readPos_ past each name, key or value and returns an empty token
 * where a section or the text ends. The searches share one comment window that runs ahead of
 * readPos_, so NextComment must run once before the first token, and an object can parse its text
 * only once.
 */
#include "common/ini_loader.h"

#include <algorithm>
#include <utility>

#include "common/error.h"

namespace carvisk {
namespace {

constexpr const wchar_t* kBlanks = L" \t\r\n";

}  // namespace

CIniFileLoader::CIniFileLoader(std::wstring text, std::wstring path) : text_(std::move(text)), path_(std::move(path)) {}

void CIniFileLoader::SyntaxError(const std::wstring& what, std::size_t position) const {
    // The line of a position is the number of LF before it; the first line is 0.
    const std::size_t end = std::min(position, Length());
    const auto line = std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(end), L'\n');
    throw CIniFileError(error_code::kIniSyntax,
                        L"[Ini File Error] " + path_ + L"\n : " + what + L" on line = " + std::to_wstring(line) + L".",
                        path_);
}

// Moves the window to the next slash after the current comment; that slash must open a comment, or
// it is a syntax error. With no slash left the window sits at Length(), beyond every possible hit,
// which ends the search loops.
void CIniFileLoader::NextComment() {
    const std::size_t slash = text_.find(L'/', AfterComment());
    if (slash == kNone) {
        commentStart_ = commentEnd_ = Length();
        return;
    }
    commentStart_ = slash;
    const std::size_t n = slash + 1;
    if (n == Length()) SyntaxError(L"Missing '/'", n);
    if (text_[n] == L'*') {
        const std::size_t star = text_.find(L'*', n + 1);
        if (star == kNone) SyntaxError(L"missing '*'", n);
        commentEnd_ = star + 1;
        if (star + 1 < Length()) {
            if (text_[star + 1] == L'/') return;
            SyntaxError(L"Missing '/'", star + 1);
        }
        SyntaxError(L"Missing '/'", n);
    }
    if (text_[n] == L'/') {
        const std::size_t lineEnd = text_.find(L"\r\n", n + 1);
        // The window ends on the CR, so the LF after it counts as text again; ReadToken erases it.
        commentEnd_ = lineEnd == kNone ? Length() : lineEnd;
        return;
    }
    SyntaxError(L"Missing '/'", n);
}

std::size_t CIniFileLoader::FindOutsideComments(wchar_t c, std::size_t from) {
    std::size_t r = text_.find(c, from);
    while (r != kNone && r >= commentStart_) {
        if (r <= commentEnd_) {
            r = text_.find(c, AfterComment());
            if (r == kNone) return kNone;
        }
        NextComment();
    }
    return r;
}

std::size_t CIniFileLoader::SkipBlanksOutsideComments(std::size_t from) {
    std::size_t r = text_.find_first_not_of(kBlanks, from);
    while (r != kNone && r >= commentStart_) {
        // The slash opening a comment is not a blank, so r can equal commentStart_; it counts as
        // inside.
        if (r <= commentEnd_) {
            r = text_.find_first_not_of(kBlanks, AfterComment());
            if (r == kNone) return kNone;
        }
        NextComment();
    }
    return r;
}

void CIniFileLoader::ReadToken(std::wstring& out, wchar_t terminator) {
    out.clear();
    std::size_t p = readPos_;
    if (terminator == L']') {
        p = FindOutsideComments(L'[', p);
        if (p == kNone) {
            readPos_ = Length();
            return;
        }
        readPos_ = ++p;
    }
    p = SkipBlanksOutsideComments(p);
    if (p == kNone) {
        readPos_ = Length();
        return;
    }
    readPos_ = p;
    // A key or value never starts with '[': that is the next section.
    if (terminator != L']' && text_[p] == L'[') return;

    const std::wstring missing = std::wstring(L"Missing '") + terminator + L"'";
    std::size_t h = text_.find(terminator, p);
    if (h == kNone) SyntaxError(missing, readPos_);
    if (h == p) {
        readPos_ = h + 1;
        return;
    }
    std::size_t m = p;
    while (h >= commentStart_) {
        out.append(text_, m, commentStart_ - m);
        m = AfterComment();
        if (h <= commentEnd_) {  // the terminator found lay inside the comment
            h = text_.find(terminator, m);
            if (h == kNone) SyntaxError(missing, m);
        }
        NextComment();
    }
    readPos_ = h + 1;
    const std::size_t e = text_.find_last_not_of(kBlanks, h - 1);
    // Trailing blanks are trimmed only back to m. When a comment directly precedes the terminator,
    // e falls before m and nothing is added.
    if (e != kNone && e >= m) out.append(text_, m, e - m + 1);
    std::erase(out, L'\r');
    std::erase(out, L'\n');
}

void CIniFileLoader::Load(CIniFile::Sections& sections) {
    NextComment();
    sections.clear();
    std::wstring name;
    std::wstring key;
    std::wstring value;
    while (readPos_ < Length()) {
        ReadToken(name, L']');
        // A header whose ']' is the last character of the text yields no section.
        if (readPos_ >= Length()) break;
        CIniFile::Section entries;
        while (readPos_ < Length()) {
            ReadToken(key, L'=');
            // An empty key closes the section, whether from '[', the end of the text or a bare
            // '='.
            if (key.empty()) break;
            ReadToken(value, L';');
            entries.emplace(key, value);
        }
        sections.emplace(name, std::move(entries));
    }
}

}  // namespace carvisk
