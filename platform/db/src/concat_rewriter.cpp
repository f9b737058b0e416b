#include "sql_rewriters.h"

#include <unordered_set>
#include <utility>

namespace db::sql {

namespace {

// Words after which no operand can start; they bound the operands of a || chain.
bool isNonOperandKeyword(std::string_view u)
{
    static const std::unordered_set<std::string_view> words = {
        "SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "IN", "IS", "LIKE", "BETWEEN", "ESCAPE",
        "AS", "ON", "BY", "ORDER", "GROUP", "HAVING", "UNION", "INTERSECT", "MINUS", "EXCEPT",
        "THEN", "ELSE", "WHEN", "END", "ALL", "ANY", "SOME", "DISTINCT", "UNIQUE", "EXISTS",
        "INTO", "VALUES", "SET", "JOIN", "INNER", "LEFT", "RIGHT", "OUTER", "FULL", "CROSS",
        "USING", "WITH", "CONNECT", "START", "PRIOR", "ASC", "DESC", "NULLS", "FOR", "UPDATE",
        "DELETE", "INSERT", "RETURNING", "FETCH", "OFFSET", "LIMIT", "OF"};
    return words.count(u) != 0;
}


// ---------------------------------------------------------------------------------------
// a || b || c  ->  F(a, b, c)
//
// Oracle treats a null operand of || as empty text, the other engines yield null, so every
// chain becomes a call of a function with Oracle's behaviour. The operands are found with a
// small expression grammar: an additive run "term (op term)*" where op is ||, + or - (which
// share one precedence level in Oracle and associate to the left) and a term is an optional
// sign and factors joined by * or /. A factor is a literal, placeholder, name (with its
// argument list), parenthesised expression or CASE ... END. Inside parentheses and CASE the
// same rewrite applies recursively.
class ConcatRewriter {
public:
    // A binary minus, when the rules name an operator for it, becomes that operator, each
    // subtraction in parentheses of its own (the operator binds less tightly than + and -).
    ConcatRewriter(const std::vector<Out>& v, const ConcatenationRules& rules)
        : v_(v), fn_(rules.function), convert_(rules.convertOperand), minus_(rules.minus)
    {
        match_.assign(v_.size(), npos);
        std::vector<std::size_t> stack;
        for (std::size_t i = 0; i < v_.size(); ++i) {
            const Out& o = v_[i];
            if (isPunct(o, '(') || isWord(o, "CASE")) {
                stack.push_back(i);
            } else if (isPunct(o, ')')) {
                while (!stack.empty() && !isPunct(v_[stack.back()], '('))
                    stack.pop_back();
                if (!stack.empty()) {
                    match_[stack.back()] = i;
                    stack.pop_back();
                }
            } else if (isWord(o, "END")) {
                if (!stack.empty() && isWord(v_[stack.back()], "CASE")) {
                    match_[stack.back()] = i;
                    stack.pop_back();
                }
            }
        }
    }

    std::vector<Out> run()
    {
        std::vector<Out> out;
        out.reserve(v_.size());
        emitRange(0, v_.size(), out, 0);
        return out;
    }

private:
    std::size_t factorEnd(std::size_t i, std::size_t e) const
    {
        if (i >= e)
            return npos;
        const Out& o = v_[i];
        switch (o.kind) {
        case TokenKind::String:
        case TokenKind::Number:
        case TokenKind::Parameter:
            return i + 1;
        case TokenKind::Punct:
            if (isPunct(o, '(') && match_[i] < e)
                return match_[i] + 1;
            return npos;
        case TokenKind::Identifier:
        case TokenKind::QuotedIdent: {
            if (o.kind == TokenKind::Identifier) {
                const std::string u = text::upper(o.text);
                if (u == "CASE")
                    return match_[i] < e ? match_[i] + 1 : npos;
                if (isNonOperandKeyword(u))
                    return npos;
                if (u == "DATE" || u == "TIMESTAMP") {
                    std::size_t k = nextSig(v_, i + 1, e);
                    if (k < e && v_[k].kind == TokenKind::String)
                        return k + 1;
                }
                // INTERVAL '1' DAY, INTERVAL '1 12' DAY TO HOUR, INTERVAL '5' MINUTE(3)
                if (u == "INTERVAL") {
                    std::size_t k = nextSig(v_, i + 1, e);
                    if (k < e && v_[k].kind == TokenKind::String) {
                        std::size_t end = k + 1;
                        for (;;) {
                            std::size_t w = nextSig(v_, end, e);
                            if (w >= e)
                                break;
                            if (isPunct(v_[w], '(') && match_[w] < e) {
                                end = match_[w] + 1;
                                continue;
                            }
                            static const std::unordered_set<std::string_view> units = {
                                "YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "TO"};
                            if (v_[w].kind != TokenKind::Identifier || !units.count(text::upper(v_[w].text)))
                                break;
                            end = w + 1;
                        }
                        return end;
                    }
                }
            }
            std::size_t k = nextSig(v_, i + 1, e);
            if (k < e && isPunct(v_[k], '(') && match_[k] < e)
                return match_[k] + 1;
            return i + 1;
        }
        default:
            return npos;
        }
    }

    std::size_t termEnd(std::size_t i, std::size_t e) const
    {
        std::size_t k = i;
        if (k < e && (isOp(v_[k], "+") || isOp(v_[k], "-")))
            k = nextSig(v_, k + 1, e);
        std::size_t f = factorEnd(k, e);
        if (f == npos)
            return npos;
        for (;;) {
            std::size_t m = nextSig(v_, f, e);
            if (m >= e || !(isOp(v_[m], "*") || isOp(v_[m], "/")))
                break;
            std::size_t n = nextSig(v_, m + 1, e);
            if (n < e && (isOp(v_[n], "+") || isOp(v_[n], "-")))
                n = nextSig(v_, n + 1, e);
            std::size_t f2 = factorEnd(n, e);
            if (f2 == npos)
                break;
            f = f2;
        }
        return f;
    }

    // Copies [b, e) and rewrites what lies inside its parentheses and CASE ... END.
    void emitTerm(std::size_t b, std::size_t e, std::vector<Out>& out, int depth) const
    {
        for (std::size_t k = b; k < e; ++k) {
            const Out& o = v_[k];
            if ((isPunct(o, '(') || isWord(o, "CASE")) && match_[k] < e) {
                out.push_back(o);
                emitRange(k + 1, match_[k], out, depth + 1);
                out.push_back(v_[match_[k]]);
                k = match_[k];
            } else {
                out.push_back(o);
            }
        }
    }

    void emitConcat(std::vector<std::vector<Out>>& args, std::vector<Out>& out) const
    {
        out.push_back({TokenKind::Identifier, fn_});
        out.push_back({TokenKind::Punct, "("});
        for (std::size_t a = 0; a < args.size(); ++a) {
            if (a > 0) {
                out.push_back({TokenKind::Punct, ","});
                out.push_back({TokenKind::Whitespace, " "});
            }
            // An engine that turns no number or date into text by itself (PostgreSQL), where
            // Oracle does, gets every operand but a plain literal through the Oracle-style
            // conversion.
            std::size_t sig = 0;
            bool literal = false;
            for (const Out& o : args[a])
                if (significant(o.kind)) {
                    ++sig;
                    literal = o.kind == TokenKind::String || (o.kind == TokenKind::Identifier && text::upper(o.text) == "NULL");
                }
            const bool wrap = !convert_.empty() && !(sig == 1 && literal);
            if (wrap) {
                out.push_back({TokenKind::Identifier, convert_});
                out.push_back({TokenKind::Punct, "("});
            }
            for (Out& o : args[a])
                out.push_back(std::move(o));
            if (wrap)
                out.push_back({TokenKind::Punct, ")"});
        }
        out.push_back({TokenKind::Punct, ")"});
    }

    void emitRange(std::size_t b, std::size_t e, std::vector<Out>& out, int depth) const
    {
        // The engines refuse nesting this deep anyway; copying keeps the stack bounded.
        if (depth > kMaxDepth) {
            out.insert(out.end(), v_.begin() + std::ptrdiff_t(b), v_.begin() + std::ptrdiff_t(e));
            return;
        }
        std::size_t i = b;
        while (i < e) {
            if (!significant(v_[i].kind)) {
                out.push_back(v_[i++]);
                continue;
            }
            const std::size_t t = termEnd(i, e);
            if (t == npos) {
                out.push_back(v_[i++]);
                continue;
            }
            std::vector<std::pair<std::size_t, std::size_t>> terms{{i, t}};
            std::vector<std::size_t> ops;
            bool hasConcat = false;
            bool hasMinus = false;
            std::size_t j = t;
            for (;;) {
                std::size_t k = nextSig(v_, j, e);
                if (k >= e || !(isOp(v_[k], "||") || isOp(v_[k], "+") || isOp(v_[k], "-")))
                    break;
                std::size_t m = nextSig(v_, k + 1, e);
                std::size_t t2 = termEnd(m, e);
                if (t2 == npos)
                    break;
                hasConcat = hasConcat || isOp(v_[k], "||");
                hasMinus = hasMinus || isOp(v_[k], "-");
                ops.push_back(k);
                terms.emplace_back(m, t2);
                j = t2;
            }
            if (!hasConcat && !(hasMinus && !minus_.empty())) {
                emitTerm(i, j, out, depth);
            } else {
                // Left-associative fold: a || b + c || d is F(F(a, b) + c, d).
                std::vector<Out> acc;
                emitTerm(terms[0].first, terms[0].second, acc, depth);
                std::vector<std::vector<Out>> args;
                bool open = false;
                for (std::size_t n = 0; n < ops.size(); ++n) {
                    std::vector<Out> rhs;
                    emitTerm(terms[n + 1].first, terms[n + 1].second, rhs, depth);
                    if (isOp(v_[ops[n]], "||")) {
                        if (!open) {
                            args.clear();
                            args.push_back(std::move(acc));
                            acc.clear();
                            open = true;
                        }
                        args.push_back(std::move(rhs));
                    } else {
                        if (open) {
                            emitConcat(args, acc);
                            open = false;
                        }
                        if (!minus_.empty() && isOp(v_[ops[n]], "-")) {
                            std::vector<Out> wrapped;
                            wrapped.reserve(acc.size() + rhs.size() + 5);
                            wrapped.push_back({TokenKind::Punct, "("});
                            for (Out& o : acc)
                                wrapped.push_back(std::move(o));
                            wrapped.push_back({TokenKind::Whitespace, " "});
                            wrapped.push_back({TokenKind::Operator, minus_});
                            wrapped.push_back({TokenKind::Whitespace, " "});
                            for (Out& o : rhs)
                                wrapped.push_back(std::move(o));
                            wrapped.push_back({TokenKind::Punct, ")"});
                            acc = std::move(wrapped);
                            continue;
                        }
                        for (std::size_t g = terms[n].second; g < terms[n + 1].first; ++g)
                            acc.push_back(v_[g]);
                        for (Out& o : rhs)
                            acc.push_back(std::move(o));
                    }
                }
                if (open)
                    emitConcat(args, acc);
                for (Out& o : acc)
                    out.push_back(std::move(o));
            }
            i = j;
        }
    }

    static constexpr int kMaxDepth = 200;

    const std::vector<Out>& v_;
    std::string fn_;
    std::string convert_;
    std::string minus_;
    std::vector<std::size_t> match_;
};

} // namespace

std::vector<Out> rewriteConcatenation(const std::vector<Out>& in, const ConcatenationRules& rules)
{
    return ConcatRewriter(in, rules).run();
}

} // namespace db::sql
