#pragma once
// The engine's one set of case helpers. Keywords, settings and the names of statements are
// compared and folded in ASCII only, as both engines fold unquoted names: an accented letter
// is never a keyword letter and stays as written. The *Letter helpers at the end also fold
// the accented letters of Latin-1, for column names as a server reports them. Case rules of
// text values (Oracle's UPPER of 'ç') are the server functions' business, not these.

#include <string>
#include <string_view>

namespace db::text {

constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = upper(c);
    return r;
}

inline std::string lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r) c = lower(c);
    return r;
}

constexpr bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

constexpr bool istartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

constexpr bool hasLower(std::string_view s)
{
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// Names as a server reports them: Latin letters, ASCII and the accented ones of Latin-1
// (UTF-8 C3 80..C3 BE), which are what Portuguese and Spanish names hold.
inline bool hasUpperLetter(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') return true;
        if (c == 0xC3 && i + 1 < s.size()) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) return true;
        }
    }
    return false;
}

inline bool hasLowerLetter(std::string_view s)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') return true;
        if (c == 0xC3 && i + 1 < s.size()) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) return true;
        }
    }
    return false;
}

inline std::string foldLetters(std::string_view s, bool toUpper)
{
    std::string r(s);
    for (std::size_t i = 0; i < r.size(); ++i) {
        auto c = static_cast<unsigned char>(r[i]);
        if (toUpper && c >= 'a' && c <= 'z') r[i] = static_cast<char>(c - 32);
        else if (!toUpper && c >= 'A' && c <= 'Z') r[i] = static_cast<char>(c + 32);
        else if (c == 0xC3 && i + 1 < r.size()) {
            const auto d = static_cast<unsigned char>(r[i + 1]);
            if (toUpper && d >= 0xA0 && d <= 0xBE && d != 0xB7) r[i + 1] = static_cast<char>(d - 0x20);
            else if (!toUpper && d >= 0x80 && d <= 0x9E && d != 0x97) r[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return r;
}

// An engine that compares names without regard to case (the embedded one) would let a quoted
// "codigo" find CODIGO, which Oracle does not. A name with small letters is written there with
// a mark before each of them: the marks keep apart what differs only in case, and no name
// Oracle folds carries one. What the engine reports back loses the marks again.
constexpr char kSmallLetterMark = '\x01';

inline std::string markedSmallLetters(std::string_view name)
{
    std::string r;
    r.reserve(name.size() + 8);
    for (char c : name) {
        if (c >= 'a' && c <= 'z') r += kSmallLetterMark;
        r += c;
    }
    return r;
}

inline std::string withoutSmallLetterMarks(std::string_view name)
{
    std::string r;
    r.reserve(name.size());
    for (char c : name)
        if (c != kSmallLetterMark) r += c;
    return r;
}

// Oracle's error for an unknown column named `dotted` (T.X as an engine reports it), each
// part given back as the statement wrote it by `nameOf`.
template <class NameOf>
std::string invalidIdentifier(std::string_view dotted, NameOf nameOf)
{
    std::string quoted;
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = dotted.find('.', from);
        const std::string_view part = dotted.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
        quoted += '"' + std::string(nameOf(part)) + '"';
        if (dot == std::string_view::npos)
            break;
        quoted += '.';
        from = dot + 1;
    }
    return "ORA-00904: " + quoted + ": invalid identifier";
}

} // namespace db::text
