// The Oracle-dialect tokenizer and translator on arbitrary bytes: no crash, no hang, no
// sanitizer report, and the tokens are an exact, gap-free cover of the input.

#include "fuzz_support.h"

#include "db/dialect.h"
#include "db/error.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void checkTokens(std::string_view s)
{
    using db::sql::TokenKind;
    const auto tokens = db::sql::tokenize(s);
    std::size_t pos = 0;
    std::unordered_set<std::string> parameters;
    for (const auto& t : tokens) {
        orbisfuzz::check(t.offset == pos, "token at " + std::to_string(t.offset) + ", expected at " + std::to_string(pos));
        orbisfuzz::check(!t.text.empty(), "empty token at " + std::to_string(pos));
        if (t.kind == TokenKind::Parameter) {
            // The text is the name; the colon before it is part of the source span.
            orbisfuzz::check(s[pos] == ':', "parameter without its colon at " + std::to_string(pos));
            orbisfuzz::check(s.substr(pos + 1, t.text.size()) == t.text, "parameter name differs from the source");
            pos += 1 + t.text.size();
            parameters.insert(upper(t.text));
        } else {
            orbisfuzz::check(s.substr(pos, t.text.size()) == t.text, "token text differs from the source at " + std::to_string(pos));
            pos += t.text.size();
        }
        orbisfuzz::check(pos <= s.size(), "token runs past the end");
    }
    orbisfuzz::check(pos == s.size(), "tokens stop at " + std::to_string(pos) + " of " + std::to_string(s.size()));

    // One name per parameter, without regard to case, and none the tokens do not hold.
    std::unordered_set<std::string> seen;
    for (const auto& name : db::sql::parameterNames(s)) {
        orbisfuzz::check(seen.insert(upper(name)).second, "parameter named twice: " + name);
        orbisfuzz::check(parameters.count(upper(name)) != 0, "parameter not among the tokens: " + name);
    }
    orbisfuzz::check(seen.size() == parameters.size(), "parameterNames misses a parameter");

    // What findForeignText points at is in the source.
    if (const auto foreign = db::sql::findForeignText(tokens))
        orbisfuzz::check(foreign->offset < s.size() && s.substr(foreign->offset, foreign->text.size()) == foreign->text,
                         "foreign text not at its offset");
}

void checkTranslation(std::string_view s, db::Dialect d)
{
    try {
        for (const auto& st : db::sql::translate(s, d))
            // The engines' C interfaces stop at a NUL: none may reach them.
            orbisfuzz::check(st.sql.find('\0') == std::string::npos, "translated statement holds a NUL");
    } catch (const db::DatabaseError&) {
        // Refused: the engine would have been told why.
    } catch (const db::UsageError&) {
        // A NUL: refused before any engine could cut the text there.
    }
}

} // namespace

ORBIS_FUZZ_TARGET(FuzzTokenizer)
{
    const std::string_view s(reinterpret_cast<const char*>(data), size);
    checkTokens(s);
    checkTranslation(s, db::Dialect::Sqlite);
    checkTranslation(s, db::Dialect::Postgres);
    return 0;
}
