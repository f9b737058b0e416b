#include "row_check.h"

#include "db/dialect.h"
#include "text_case.h"
#include "text_util.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace db::detail {

namespace {

using sql::Token;
using sql::TokenKind;
using text::iequals;

bool isWord(const Token& t, std::string_view w) { return t.kind == TokenKind::Identifier && iequals(t.text, w); }
bool isPunct(const Token& t, char c) { return t.kind == TokenKind::Punct && t.text.size() == 1 && t.text[0] == c; }
bool isName(const Token& t) { return t.kind == TokenKind::Identifier || t.kind == TokenKind::QuotedIdent; }

std::size_t endOf(const Token& t, std::string_view text)
{
    // A parameter's token text is its name only; its colon stands before it in the source.
    const std::size_t end = t.offset + t.text.size() + (t.kind == TokenKind::Parameter ? 1 : 0);
    return std::min(end, text.size());
}

} // namespace

std::optional<DmlTarget> dmlTarget(std::string_view text)
{
    std::vector<Token> toks;
    for (auto& t : sql::tokenize(text))
        if (t.kind != TokenKind::Whitespace && t.kind != TokenKind::LineComment && t.kind != TokenKind::BlockComment)
            toks.push_back(std::move(t));
    // One statement: a closing semicolon is allowed, another statement after it is not.
    while (!toks.empty() && isPunct(toks.back(), ';')) toks.pop_back();
    for (const auto& t : toks)
        if (isPunct(t, ';')) return std::nullopt;
    if (toks.empty()) return std::nullopt;

    std::size_t i = 0;
    const bool update = isWord(toks[0], "UPDATE");
    if (!update && !isWord(toks[0], "DELETE")) return std::nullopt;
    ++i;
    if (!update && i < toks.size() && isWord(toks[i], "FROM")) ++i;

    // [schema.]table, then an optional alias.
    if (i >= toks.size() || !isName(toks[i]) || isWord(toks[i], "ONLY")) return std::nullopt;
    const std::size_t tableStart = toks[i].offset;
    std::size_t tableEnd = endOf(toks[i], text);
    ++i;
    while (i + 1 < toks.size() && isPunct(toks[i], '.') && isName(toks[i + 1])) {
        tableEnd = endOf(toks[i + 1], text);
        i += 2;
    }
    if (i < toks.size() && isName(toks[i]) && !isWord(toks[i], "SET") && !isWord(toks[i], "WHERE")) {
        tableEnd = endOf(toks[i], text);
        ++i;
    }

    if (update) {
        if (i >= toks.size() || !isWord(toks[i], "SET")) return std::nullopt;
        int depth = 0;
        for (++i; i < toks.size(); ++i) {
            if (isPunct(toks[i], '(')) ++depth;
            else if (isPunct(toks[i], ')')) --depth;
            else if (depth == 0 && isWord(toks[i], "WHERE")) break;
        }
    }
    if (i >= toks.size() || !isWord(toks[i], "WHERE")) return std::nullopt;
    ++i;
    if (i >= toks.size()) return std::nullopt;
    if (isWord(toks[i], "CURRENT") && i + 1 < toks.size() && isWord(toks[i + 1], "OF")) return std::nullopt;

    const std::size_t whereStart = toks[i].offset;
    std::size_t whereEnd = whereStart;
    int depth = 0;
    for (; i < toks.size(); ++i) {
        if (isPunct(toks[i], '(')) ++depth;
        else if (isPunct(toks[i], ')')) --depth;
        else if (depth == 0
                 && (isWord(toks[i], "RETURNING")
                     || (isWord(toks[i], "LOG") && i + 1 < toks.size() && isWord(toks[i + 1], "ERRORS"))))
            break;
        whereEnd = endOf(toks[i], text);
    }
    DmlTarget t;
    t.table = std::string(text.substr(tableStart, tableEnd - tableStart));
    t.where = std::string(text.substr(whereStart, whereEnd - whereStart));
    return t;
}

namespace {

bool blank(const Value& v)
{
    if (v.isNull()) return true;
    if (const auto* s = v.textPtr()) return s->empty();
    if (const auto* b = v.bytesPtr()) return b->empty();
    return false;
}

bool numeric(const Value& v) { return v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Float; }

// A number, from a number or from text that holds one; NaN otherwise.
long double number(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Integer: return static_cast<long double>(v.asInt());
    case Value::Kind::Float: return v.asFloat();
    case Value::Kind::Text: {
        std::int64_t i;
        if (Value::parseInt(*v.textPtr(), i)) return static_cast<long double>(i);
        double d;
        if (Value::parseFloat(*v.textPtr(), d)) return d;
        return NAN;
    }
    default: return NAN;
    }
}

} // namespace

bool sameColumnValue(const Value& a, const Value& b)
{
    using K = Value::Kind;
    const bool blankA = blank(a), blankB = blank(b);
    if (blankA || blankB) return blankA && blankB;
    const K ka = a.kind(), kb = b.kind();
    if (ka == K::Blob || kb == K::Blob) return a.asBytes() == b.asBytes();
    if (ka == K::DateTime || kb == K::DateTime) {
        const double da = a.asDateTime(NAN), db = b.asDateTime(NAN);
        if (!std::isfinite(da) || !std::isfinite(db)) return false;
        return std::llround(da * 86400.0) == std::llround(db * 86400.0);
    }
    if (ka == K::Integer && kb == K::Integer) return a.asInt() == b.asInt();
    if (numeric(a) || numeric(b)) {
        // Integer vs integer went above; long double holds every 64-bit integer exactly.
        const long double na = number(a), nb = number(b);
        return !std::isnan(na) && !std::isnan(nb) && na == nb;
    }
    // Blank-padded, as the server compares fixed-length text: a CHAR column gives back what
    // was written into it with blanks up to its length.
    std::string_view ta = *a.textPtr(), tb = *b.textPtr();
    while (!ta.empty() && ta.back() == ' ') ta.remove_suffix(1);
    while (!tb.empty() && tb.back() == ' ') tb.remove_suffix(1);
    return ta == tb;
}

} // namespace db::detail
