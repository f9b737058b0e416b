#include "role_call.h"

#include "text_case.h"
#include "text_util.h"

#include <string>

namespace db::detail {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

using text::istartsWith;

} // namespace

std::optional<RoleCall> parseRoleCall(std::string_view sql)
{
    constexpr std::string_view prefix = "SELECT ora_set_role(";
    if (!istartsWith(sql, prefix)) return std::nullopt;
    std::size_t i = prefix.size();
    auto skipBlanks = [&] {
        while (i < sql.size() && blank(sql[i])) ++i;
    };
    auto argument = [&](Value& out) {
        skipBlanks();
        if (istartsWith(sql.substr(i), "NULL")) {
            i += 4;
            out = Value();
            return true;
        }
        if (i >= sql.size() || sql[i] != '\'') return false;
        std::string text;
        for (++i; i < sql.size(); ++i) {
            if (sql[i] == '\'') {
                if (i + 1 < sql.size() && sql[i + 1] == '\'') {
                    text += '\'';
                    ++i;
                    continue;
                }
                ++i;
                out = Value(std::move(text));
                return true;
            }
            text += sql[i];
        }
        return false;
    };
    auto punct = [&](char c) {
        skipBlanks();
        if (i >= sql.size() || sql[i] != c) return false;
        ++i;
        return true;
    };
    RoleCall call;
    if (!argument(call.role) || !punct(',') || !argument(call.password) || !punct(')')) return std::nullopt;
    skipBlanks();
    if (i != sql.size()) return std::nullopt;
    return call;
}

} // namespace db::detail
