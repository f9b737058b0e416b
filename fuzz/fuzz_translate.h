#pragma once
// What the two translator targets share: the input is Oracle text as the module would hand it
// to a query. The translator either refuses it with a reason (a DatabaseError of a category a
// translation can have) or emits statements that each are one statement of the target engine,
// which the engine then accepts or refuses on its own; a second statement riding along in one
// of them is the fault these targets look for. Anything else escaping is a finding too.

#include "fuzz_support.h"

#include "db/admin.h"
#include "db/connection.h"
#include "db/dialect.h"
#include "db/error.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include <unistd.h>

namespace orbisfuzz {

inline std::string describe(const db::sql::TranslatedStatement& st)
{
    return "[" + st.sql + "] with " + std::to_string(st.params.size() + st.values.size()) + " parameters";
}

// Translates the input and hands each emitted statement to `engine`, after the checks that
// need no engine.
inline void translateAndCheck(const std::uint8_t* data, std::size_t size, db::Dialect dialect,
                              const std::function<void(const db::sql::TranslatedStatement&)>& engine)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<db::sql::TranslatedStatement> statements;
    try {
        statements = db::sql::translate(text, dialect);
    } catch (const db::DatabaseError& e) {
        check(*e.what() != '\0', "a refusal without a message");
        // Text the translator cannot take is bad syntax or an object the target has no
        // counterpart for (a NUL is a misuse, below); a lost connection, a lock or a constraint would be
        // nonsense from a translation.
        const auto c = e.category();
        check(c == db::ErrorCategory::Syntax || c == db::ErrorCategory::NoSuchObject,
              "a refusal of category " + std::to_string(static_cast<int>(c)) + ": " + e.what());
        return;
    } catch (const db::UsageError& e) {
        check(*e.what() != '\0', "a refusal without a message");
        return;
    }
    for (const auto& st : statements) {
        check(!st.sql.empty(), "an empty statement was emitted");
        check(st.sql.find('\0') == std::string::npos, "an emitted statement holds a NUL: " + describe(st));
        for (const auto& p : st.params)
            check(!p.empty(), [&] { return "a parameter without a name in " + describe(st); });
        engine(st);
    }
}

// The folder a target keeps its database in: the suite's, or the usual temporary one.
inline std::filesystem::path scratchDir(const char* prefix)
{
    const char* tmp = std::getenv("ORBIS_TEST_TMP");
    if (!tmp || !*tmp) tmp = std::getenv("TMPDIR");
    const std::filesystem::path root = tmp && *tmp ? tmp : "/tmp";
    std::filesystem::create_directories(root);
    std::string pattern = (root / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) fail("mkdtemp failed");
    return pattern;
}

// A password made up per process: the demo role needs one, nothing here uses it.
inline std::string madeUpPassword()
{
    std::random_device rd;
    std::string s = "F";
    for (int i = 0; i < 24; ++i)
        s += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[rd() % 36];
    return s;
}

} // namespace orbisfuzz
