#include "sql_rewriters.h"

#include "db/error.h"

#include <algorithm>
#include <string>

namespace db::sql {

namespace {

// ---------------------------------------------------------------------------------------
// DECODE(e, s1, r1, ..., [default]) and NVL2(a, b, c) become CASE, which every engine has and
// which takes results of any type: DECODE's search values match null to null, as Oracle's do.
class CaseRewriter {
public:
    CaseRewriter(const std::vector<Out>& v, std::string_view nullSafeEquals)
        : v_(v)
        , equals_(nullSafeEquals)
        , budget_(std::max<std::size_t>(kMinBudget, kBudgetPerToken * v.size()))
    {
        match_.assign(v_.size(), npos);
        std::vector<std::size_t> stack;
        for (std::size_t i = 0; i < v_.size(); ++i) {
            if (isPunct(v_[i], '(')) {
                stack.push_back(i);
            } else if (isPunct(v_[i], ')') && !stack.empty()) {
                match_[stack.back()] = i;
                stack.pop_back();
            }
        }
    }

    std::vector<Out> run()
    {
        std::vector<Out> out;
        out.reserve(v_.size() + 16);
        emit(0, v_.size(), out, 0);
        return out;
    }

private:
    void emit(std::size_t b, std::size_t e, std::vector<Out>& out, int depth) const
    {
        for (std::size_t k = b; k < e; ++k) {
            const Out& o = v_[k];
            const bool decode = isWord(o, "DECODE"), nvl2 = isWord(o, "NVL2");
            if ((decode || nvl2) && depth < kMaxDepth) {
                const std::size_t p = nextSig(v_, k + 1, e);
                if (p < e && isPunct(v_[p], '(') && match_[p] < e) {
                    std::vector<std::vector<Out>> args;
                    std::size_t from = p + 1;
                    for (std::size_t j = p + 1; j <= match_[p]; ++j) {
                        if (isPunct(v_[j], '(') && match_[j] < match_[p]) {
                            j = match_[j];
                        } else if (j == match_[p] || isPunct(v_[j], ',')) {
                            args.emplace_back();
                            emit(from, j, args.back(), depth + 1);
                            from = j + 1;
                        }
                    }
                    if ((decode && args.size() >= 3) || (nvl2 && args.size() == 3)) {
                        decode ? emitDecode(args, out) : emitNvl2(args, out);
                        k = match_[p];
                        continue;
                    }
                }
            }
            out.push_back(o);
        }
    }

    static bool simple(const std::vector<Out>& arg)
    {
        int n = 0;
        for (const Out& o : arg)
            if (significant(o.kind))
                ++n;
        return n <= 1;
    }
    static void operand(std::vector<Out>& arg, std::vector<Out>& out)
    {
        const bool paren = !simple(arg);
        if (paren)
            out.push_back({TokenKind::Punct, "("});
        std::size_t b = 0, e = arg.size();
        while (b < e && arg[b].kind == TokenKind::Whitespace)
            ++b;
        while (e > b && arg[e - 1].kind == TokenKind::Whitespace)
            --e;
        for (std::size_t k = b; k < e; ++k)
            out.push_back(std::move(arg[k]));
        if (paren)
            out.push_back({TokenKind::Punct, ")"});
    }
    static void word(std::vector<Out>& out, std::string_view w)
    {
        out.push_back({TokenKind::Whitespace, " "});
        out.push_back({TokenKind::Identifier, std::string(w)});
        out.push_back({TokenKind::Whitespace, " "});
    }

    void emitDecode(std::vector<std::vector<Out>>& args, std::vector<Out>& out) const
    {
        out.push_back({TokenKind::Punct, "("});
        out.push_back({TokenKind::Identifier, "CASE"});
        std::size_t n = 1;
        for (; n + 1 < args.size(); n += 2) {
            // The subject is written once per search value, so a DECODE in the subject of
            // another multiplies: a few hundred characters could otherwise make gigabytes.
            if (out.size() + args[0].size() > budget_) refuseTooBig();
            word(out, "WHEN");
            std::vector<Out> subject = args[0];
            operand(subject, out);
            word(out, equals_);
            operand(args[n], out);
            word(out, "THEN");
            operand(args[n + 1], out);
        }
        if (n < args.size()) {
            word(out, "ELSE");
            operand(args[n], out);
        }
        word(out, "END");
        out.push_back({TokenKind::Punct, ")"});
    }

    void emitNvl2(std::vector<std::vector<Out>>& args, std::vector<Out>& out) const
    {
        out.push_back({TokenKind::Punct, "("});
        out.push_back({TokenKind::Identifier, "CASE"});
        word(out, "WHEN");
        operand(args[0], out);
        word(out, "IS NOT NULL THEN");
        operand(args[1], out);
        word(out, "ELSE");
        operand(args[2], out);
        word(out, "END");
        out.push_back({TokenKind::Punct, ")"});
    }

    [[noreturn]] void refuseTooBig() const
    {
        throw DatabaseError(ErrorCategory::Syntax,
                            "DECODE inside the first argument of another DECODE would make the statement more than "
                                + std::to_string(budget_)
                                + " parts long; write the repeated expression once, in a subquery or a CASE",
                            {}, {});
    }

    static constexpr int kMaxDepth = 200;
    // Parts a rewritten statement may have: a fixed floor, or a few times the original's.
    static constexpr std::size_t kMinBudget = 50000;
    static constexpr std::size_t kBudgetPerToken = 8;
    const std::vector<Out>& v_;
    std::string equals_;
    std::size_t budget_;
    std::vector<std::size_t> match_;
};

} // namespace

std::vector<Out> rewriteDecodeAsCase(const std::vector<Out>& in, std::string_view nullSafeEquals)
{
    return CaseRewriter(in, nullSafeEquals).run();
}

} // namespace db::sql
