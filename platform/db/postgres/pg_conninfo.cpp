// Connection strings as libpq itself reads them. What is shown of one is rebuilt from libpq's
// own parse, never cut out of the text by pattern: libpq accepts password= after any blank
// or line break, keys percent-encoded in a URI, and quoting a pattern does not foresee.

#include "db/connection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace db {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

const std::set<std::string>& keywords()
{
    static const std::set<std::string> all = [] {
        std::set<std::string> k;
        if (PQconninfoOption* o = PQconndefaults()) {
            for (PQconninfoOption* i = o; i->keyword; ++i) k.insert(i->keyword);
            PQconninfoFree(o);
        }
        // Should libpq not answer (out of memory), the ones that matter most still count.
        for (const char* w : {"host", "hostaddr", "port", "dbname", "user", "password", "service", "passfile"})
            k.insert(w);
        return k;
    }();
    return all;
}

bool startsWithNoCase(const std::string& s, std::size_t at, const char* prefix)
{
    for (std::size_t i = 0; prefix[i]; ++i)
        if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != prefix[i]) return false;
    return true;
}

// The word at `at` if '=' follows it (blanks allowed in between), else empty.
std::string wordBeforeEquals(const std::string& s, std::size_t at)
{
    std::size_t i = at;
    while (i < s.size() && wordChar(s[i])) ++i;
    if (i == at) return {};
    std::size_t j = i;
    while (j < s.size() && blank(s[j])) ++j;
    return j < s.size() && s[j] == '=' ? s.substr(at, i - at) : std::string();
}

struct Parsed {
    PQconninfoOption* options = nullptr;
    explicit Parsed(const std::string& s)
    {
        char* err = nullptr;
        options = PQconninfoParse(s.c_str(), &err);
        // The error quotes the text, which may be the password: it is never kept.
        if (err) PQfreemem(err);
    }
    ~Parsed()
    {
        if (options) PQconninfoFree(options);
    }
    Parsed(const Parsed&) = delete;
    Parsed& operator=(const Parsed&) = delete;
};

std::string quoted(const std::string& v)
{
    const bool plain = !v.empty() && std::none_of(v.begin(), v.end(), [](char c) { return blank(c) || c == '\'' || c == '\\'; });
    if (plain) return v;
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

} // namespace

bool namesServer(const std::string& s)
{
    std::size_t first = 0;
    while (first < s.size() && blank(s[first])) ++first;
    if (startsWithNoCase(s, first, "postgresql://") || startsWithNoCase(s, first, "postgres://")) return true;
    if (!wordBeforeEquals(s, first).empty()) return true;
    for (std::size_t i = first; i < s.size(); ++i) {
        if (!blank(s[i]) || i + 1 >= s.size() || blank(s[i + 1])) continue;
        std::string w = wordBeforeEquals(s, i + 1);
        for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!w.empty() && keywords().count(w)) return true;
    }
    return false;
}

std::optional<std::string> shownServerName(const std::string& serverName)
{
    if (!namesServer(serverName)) return serverName;
    Parsed p(serverName);
    if (!p.options) return std::nullopt;
    // Where first, then who: the order a reader looks for; the rest in libpq's order.
    static const char* const leading[] = {"host", "hostaddr", "port", "dbname", "user", "password"};
    std::string out;
    const auto add = [&](const PQconninfoOption& o) {
        if (!o.val) return;
        const std::string key = o.keyword;
        out += (out.empty() ? "" : " ") + key + "=" + (key == "password" ? std::string("***") : quoted(o.val));
    };
    for (const char* k : leading)
        for (PQconninfoOption* o = p.options; o->keyword; ++o)
            if (std::string(o->keyword) == k) add(*o);
    for (PQconninfoOption* o = p.options; o->keyword; ++o)
        if (std::find_if(std::begin(leading), std::end(leading), [&](const char* k) { return std::string(o->keyword) == k; })
            == std::end(leading))
            add(*o);
    return out;
}

std::string withoutSecrets(const std::string& message, const std::string& serverName, const std::string& password)
{
    std::vector<std::string> secrets;
    if (!password.empty()) secrets.push_back(password);
    if (namesServer(serverName)) {
        Parsed p(serverName);
        // libpq could not read the string, and its message may quote any part of it.
        if (!p.options) return "the connection string could not be read (it is not repeated: it may hold a password)";
        for (PQconninfoOption* o = p.options; o->keyword; ++o)
            if (o->val && *o->val && std::string(o->keyword) == "password") secrets.push_back(o->val);
    }
    std::string out = message;
    // The longest first, so that a secret inside another is not left half shown.
    std::sort(secrets.begin(), secrets.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& s : secrets)
        for (std::size_t at = 0; (at = out.find(s, at)) != std::string::npos; at += 3) out.replace(at, s.size(), "***");
    return out;
}

} // namespace db
