#include "sqlite_numbers.h"

#include <cstddef>

namespace db::sql {

namespace {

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

} // namespace db::sql
