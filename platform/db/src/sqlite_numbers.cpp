#include "sqlite_numbers.h"

#include <cstddef>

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
    if (s != npos && isSign(v[s]) && startsOperand(v, s))
        return {s, l, TokenKind::Number};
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
        for (int k = 0; k < opens[i]; ++k) {
            out.push_back({TokenKind::Identifier, "ORA_DIVISOR"});
            out.push_back({TokenKind::Punct, "("});
        }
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
std::vector<Out> compareAsNumbers(const std::vector<Out>& in)
{
    std::vector<int> castFrom(in.size(), 0), castTo(in.size(), 0), numberFrom(in.size(), 0), numberTo(in.size(), 0),
        charFrom(in.size(), 0);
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
        for (int k = 0; k < castFrom[i]; ++k) {
            out.push_back({TokenKind::Identifier, "CAST"});
            out.push_back({TokenKind::Punct, "("});
        }
        for (int k = 0; k < charFrom[i]; ++k) {
            out.push_back({TokenKind::Identifier, "ORA_TO_CHAR"});
            out.push_back({TokenKind::Punct, "("});
        }
        for (int k = 0; k < numberFrom[i]; ++k) {
            out.push_back({TokenKind::Identifier, "ORA_TO_NUMBER"});
            out.push_back({TokenKind::Punct, "("});
        }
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
