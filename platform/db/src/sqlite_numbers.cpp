#include "sqlite_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace db::sql {

namespace {

std::size_t prevSig(const std::vector<Out>& v, std::size_t i)
{
    while (i > 0) {
        --i;
        if (significant(v[i].kind))
            return i;
    }
    return npos;
}

// `times` calls of `function` open here.
void openCalls(std::vector<Out>& out, int times, const char* function)
{
    for (int k = 0; k < times; ++k) {
        out.push_back({TokenKind::Identifier, function});
        out.push_back({TokenKind::Punct, "("});
    }
}

bool isSign(const Out& o) { return isOp(o, "-") || isOp(o, "+"); }

// The index of the token that closes the group opened at i ('(' or CASE), or npos.
std::size_t closing(const std::vector<Out>& v, std::size_t i)
{
    const bool isCase = isWord(v[i], "CASE");
    int depth = 0;
    for (std::size_t k = i; k < v.size(); ++k) {
        if (isCase ? isWord(v[k], "CASE") : isPunct(v[k], '('))
            ++depth;
        else if ((isCase ? isWord(v[k], "END") : isPunct(v[k], ')')) && --depth == 0)
            return k;
    }
    return npos;
}

// The last token of the operand that starts at i (signs, then a literal, a parameter, a
// parenthesised group, a CASE, or a dotted name with or without arguments); npos when it is
// none of these.
std::size_t operandEnd(const std::vector<Out>& v, std::size_t i)
{
    const std::size_t n = v.size();
    while (i < n && isSign(v[i]))
        i = nextSig(v, i + 1, n);
    if (i >= n)
        return npos;
    const Out& o = v[i];
    if (isPunct(o, '(') || isWord(o, "CASE"))
        return closing(v, i);
    if (o.kind == TokenKind::Number || o.kind == TokenKind::String || o.kind == TokenKind::Parameter)
        return i;
    if (o.kind != TokenKind::Identifier && o.kind != TokenKind::QuotedIdent)
        return npos;
    std::size_t last = i;
    for (;;) {
        const std::size_t dot = nextSig(v, last + 1, n);
        if (dot >= n || !isPunct(v[dot], '.'))
            break;
        const std::size_t part = nextSig(v, dot + 1, n);
        if (part >= n || (v[part].kind != TokenKind::Identifier && v[part].kind != TokenKind::QuotedIdent))
            break;
        last = part;
    }
    const std::size_t call = nextSig(v, last + 1, n);
    if (call < n && isPunct(v[call], '('))
        return closing(v, call);
    return last;
}

bool isComparison(const std::vector<Out>& v, std::size_t k)
{
    const Out& o = v[k];
    if (o.kind == TokenKind::Operator)
        return o.text == "=" || o.text == "<>" || o.text == "!=" || o.text == "<" || o.text == ">" || o.text == "<="
            || o.text == ">=";
    // DECODE's search values are compared with IS (null matches null).
    return o.kind == TokenKind::Identifier && text::iequals(o.text, "IS");
}

// Nothing binds the token at i to what stands before it: the operand of a comparison
// begins there.
bool startsOperand(const std::vector<Out>& v, std::size_t i)
{
    const std::size_t p = prevSig(v, i);
    if (p == npos)
        return true;
    return isPunct(v[p], '(') || isPunct(v[p], ',') || v[p].kind == TokenKind::Identifier;
}

bool isKeyword(const Out& o)
{
    for (const char* w : {"WHERE", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "ON", "HAVING", "SELECT", "RETURN", "IS",
                          "CASE", "BETWEEN", "IN"})
        if (isWord(o, w))
            return true;
    return false;
}

// Nothing binds the token at i to what follows it.
bool endsOperand(const std::vector<Out>& v, std::size_t i)
{
    const std::size_t nx = nextSig(v, i + 1, v.size());
    if (nx >= v.size())
        return true;
    const Out& o = v[nx];
    return !(o.kind == TokenKind::Operator || isPunct(o, '(') || isPunct(o, '.'));
}

struct Literal {
    std::size_t from = npos, to = npos; // tokens, inclusive
    TokenKind kind = TokenKind::Whitespace;
};

// The operand just before the comparison at k, when it is a literal alone.
Literal literalBefore(const std::vector<Out>& v, std::size_t k)
{
    const std::size_t l = prevSig(v, k);
    if (l == npos)
        return {};
    if (v[l].kind == TokenKind::String && startsOperand(v, l))
        return {l, l, TokenKind::String};
    if (v[l].kind != TokenKind::Number)
        return {};
    const std::size_t s = prevSig(v, l);
    if (s != npos && isSign(v[s])) {
        // A sign after a name is a binary operator (VALOR + 0.2), after a keyword a sign.
        const std::size_t before = prevSig(v, s);
        const bool unary = before == npos || isPunct(v[before], '(') || isPunct(v[before], ',')
            || (v[before].kind == TokenKind::Identifier && isKeyword(v[before]));
        return unary ? Literal{s, l, TokenKind::Number} : Literal{};
    }
    return startsOperand(v, l) ? Literal{l, l, TokenKind::Number} : Literal{};
}

// The operand just after the comparison at k, when it is a literal alone.
Literal literalAfter(const std::vector<Out>& v, std::size_t k)
{
    const std::size_t n = v.size();
    std::size_t r = nextSig(v, k + 1, n);
    if (r >= n)
        return {};
    const std::size_t from = r;
    if (isSign(v[r])) {
        r = nextSig(v, r + 1, n);
        if (r >= n || v[r].kind != TokenKind::Number)
            return {};
    }
    if ((v[r].kind != TokenKind::Number && v[r].kind != TokenKind::String) || !endsOperand(v, r))
        return {};
    return {from, r, v[r].kind};
}

// UPDATE's SET a = ..., b = ...: the '=' at k assigns rather than compares.
bool assigns(const std::vector<Out>& v, std::size_t k)
{
    if (!isOp(v[k], "="))
        return false;
    std::size_t p = prevSig(v, k);
    while (p != npos && (v[p].kind == TokenKind::Identifier || v[p].kind == TokenKind::QuotedIdent)) {
        const std::size_t before = prevSig(v, p);
        if (before == npos || !isPunct(v[before], '.')) {
            p = before;
            break;
        }
        p = prevSig(v, before);
    }
    return p != npos && (isWord(v[p], "SET") || isPunct(v[p], ','));
}

// The numbers that show as the decimal literal `lit` at 15 significant digits, as Oracle's
// NUMBER would hold it: empty when the literal is a whole number, zero, or longer than that.
std::vector<std::string> decimalBounds(const std::vector<Out>& v, const Literal& lit)
{
    std::string text;
    for (std::size_t i = lit.from; i <= lit.to; ++i)
        if (significant(v[i].kind))
            text += v[i].text;
    const std::string& digits = v[lit.to].text;
    if (digits.find_first_of(".eE") == std::string::npos)
        return {};
    const std::size_t mantissaEnd = std::min(digits.find_first_of("eE"), digits.size());
    const std::size_t first = digits.find_first_of("123456789");
    if (first == std::string::npos || first >= mantissaEnd)
        return {};
    const std::size_t last = digits.find_last_of("123456789", mantissaEnd - 1);
    std::size_t significantDigits = 0;
    for (std::size_t i = first; i <= last; ++i)
        significantDigits += digits[i] >= '0' && digits[i] <= '9';
    const double d = std::strtod(text.c_str(), nullptr);
    if (significantDigits > 15 || !std::isfinite(d) || d == 0.0)
        return {};
    const double half = std::pow(10.0, std::floor(std::log10(std::fabs(d))) - 14) / 2;
    std::vector<std::string> bounds;
    for (double b : {d - half, d + half}) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", b);
        bounds.emplace_back(buf);
    }
    return bounds;
}

// The comparison at k of a value with the decimal literal `lit` after it, at 15 significant
// digits: a range of the literal's neighbours, which a column's index still serves.
std::vector<Out> decimalComparison(const Out& op, const std::vector<std::string>& bounds)
{
    auto bound = [](std::vector<Out>& out, const std::string& b) {
        out.push_back({TokenKind::Identifier, "CAST"});
        out.push_back({TokenKind::Punct, "("});
        out.push_back({TokenKind::Number, b});
        out.push_back({TokenKind::Whitespace, " "});
        out.push_back({TokenKind::Identifier, "AS NUMERIC"});
        out.push_back({TokenKind::Punct, ")"});
    };
    std::vector<Out> out;
    const std::string& o = op.text;
    if (o == "<" || o == ">=" || o == "<=" || o == ">") {
        out.push_back(op);
        out.push_back({TokenKind::Whitespace, " "});
        bound(out, o == "<" || o == ">=" ? bounds[0] : bounds[1]);
        return out;
    }
    out.push_back({TokenKind::Identifier, o == "<>" || o == "!=" ? "NOT BETWEEN" : "BETWEEN"});
    out.push_back({TokenKind::Whitespace, " "});
    bound(out, bounds[0]);
    out.push_back({TokenKind::Whitespace, " "});
    out.push_back({TokenKind::Identifier, "AND"});
    out.push_back({TokenKind::Whitespace, " "});
    bound(out, bounds[1]);
    return out;
}

} // namespace

std::vector<Out> checkDivisors(const std::vector<Out>& in)
{
    std::vector<int> opens(in.size(), 0), closes(in.size(), 0);
    bool any = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (!isOp(in[i], "/"))
            continue;
        const std::size_t from = nextSig(in, i + 1, in.size());
        const std::size_t to = from < in.size() ? operandEnd(in, from) : npos;
        if (to == npos)
            continue;
        ++opens[from];
        ++closes[to];
        any = true;
    }
    if (!any)
        return in;
    std::vector<Out> out;
    out.reserve(in.size() + 8);
    for (std::size_t i = 0; i < in.size(); ++i) {
        openCalls(out, opens[i], "ORA_DIVISOR");
        out.push_back(in[i]);
        for (int k = 0; k < closes[i]; ++k)
            out.push_back({TokenKind::Punct, ")"});
    }
    return out;
}

// Oracle compares a text with a number as numbers, converting the text ('9' < 10 is true;
// 'x' = 1 is ORA-01722). The engine converts only a text that meets a column of numeric
// affinity, and otherwise puts every number before every text. A number literal compared
// with anything but another number is therefore given numeric affinity (CAST ... AS
// NUMERIC): the engine then converts a numeric text on the other side, and a column of
// numbers compared with it keeps its index. A text literal facing a number literal is
// converted at once, by the function that refuses a text that is not a number; a number
// literal that is DECODE's subject facing a text search value is written as text instead.
// A value compared with a decimal literal is compared at the 15 significant digits a
// NUMBER shows here, so that a sum like 0.1 + 0.2 equals 0.3 as it does in Oracle.
std::vector<Out> compareAsNumbers(const std::vector<Out>& in)
{
    std::vector<int> castFrom(in.size(), 0), castTo(in.size(), 0), numberFrom(in.size(), 0), numberTo(in.size(), 0),
        charFrom(in.size(), 0);
    std::vector<std::vector<Out>> replaced(in.size());
    std::vector<bool> dropped(in.size(), false);
    bool any = false;
    for (std::size_t k = 0; k < in.size(); ++k) {
        if (!isComparison(in, k))
            continue;
        const Literal l = literalBefore(in, k);
        const Literal r = literalAfter(in, k);
        const Literal* number = l.kind == TokenKind::Number ? &l : r.kind == TokenKind::Number ? &r : nullptr;
        if (!number)
            continue;
        const Literal& other = number == &l ? r : l;
        if (other.kind == TokenKind::Number)
            continue;
        // DECODE(5, '05', ...) compares as text: its subject takes the type of the search value.
        if (other.kind == TokenKind::String && number == &l && isWord(in[k], "IS")) {
            ++charFrom[l.from];
            ++numberTo[l.to];
            any = true;
            continue;
        }
        if (other.kind == TokenKind::String) {
            ++numberFrom[other.from];
            ++numberTo[other.to];
        } else if (const auto bounds = number == &r && !assigns(in, k) ? decimalBounds(in, r) : std::vector<std::string>{};
                   !bounds.empty()) {
            replaced[k] = decimalComparison(in[k], bounds);
            for (std::size_t i = k + 1; i <= r.to; ++i)
                dropped[i] = true;
        } else {
            ++castFrom[number->from];
            ++castTo[number->to];
        }
        any = true;
    }
    if (!any)
        return in;
    std::vector<Out> out;
    out.reserve(in.size() + 8);
    for (std::size_t i = 0; i < in.size(); ++i) {
        openCalls(out, castFrom[i], "CAST");
        openCalls(out, charFrom[i], "ORA_TO_CHAR");
        openCalls(out, numberFrom[i], "ORA_TO_NUMBER");
        if (!replaced[i].empty())
            out.insert(out.end(), replaced[i].begin(), replaced[i].end());
        else if (!dropped[i])
            out.push_back(in[i]);
        for (int k = 0; k < numberTo[i]; ++k)
            out.push_back({TokenKind::Punct, ")"});
        for (int k = 0; k < castTo[i]; ++k) {
            out.push_back({TokenKind::Whitespace, " "});
            out.push_back({TokenKind::Identifier, "AS NUMERIC"});
            out.push_back({TokenKind::Punct, ")"});
        }
    }
    return out;
}

} // namespace db::sql
