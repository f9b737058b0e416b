// orbisdb: the administrator's tool for the module's database, an embedded database file or
// a database on a PostgreSQL server (DATABASE is then a libpq connection string,
// "host=... dbname=..." or "postgresql://...").
//
//   orbisdb create DATABASE [--demo]
//   orbisdb sql DATABASE [--user USER] [--param NAME=VALUE]... "STATEMENT"
//   orbisdb user DATABASE NAME [--no-insert] [--no-update] [--no-delete]
//   orbisdb role-password DATABASE [ROLE]
//
// Passwords are read from the environment only, never from the command line (where other
// users of the machine could see them): ORBIS_PASSWORD for the session user of `sql`,
// ORBIS_ROLE_PASSWORD for the role, ORBIS_DEMO_PASSWORD for the demo users, and
// ORBIS_NEW_PASSWORD for `user`. The session user of `sql` is --user, else ORBIS_USER, else
// ADMIN. On a server, `create`, `user` and `role-password` connect as the user the connection
// string names, the owner of the database, whose password libpq reads from PGPASSWORD or
// ~/.pgpass.

#include "db/admin.h"
#include "db/connection.h"
#include "db/database.h"
#include "db/dialect.h"
#include "db/query.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage (DATABASE: an embedded database file, or a PostgreSQL connection string such as\n"
    "       \"host=HOST dbname=NAME user=OWNER\"; the owner's password from PGPASSWORD or ~/.pgpass):\n"
    "  orbisdb create DATABASE [--demo]\n"
    "      creates the database's tables and server objects (schema, role, sequence); on a server\n"
    "      the database must exist. --demo adds companies, users and parameters. An older database\n"
    "      is brought up to date (the columns it lacks are added) and its version recorded; a newer\n"
    "      or damaged one is refused and left as it is.\n"
    "      ORBIS_ROLE_PASSWORD: password of the role ORBIS_USER; ORBIS_DEMO_PASSWORD: of the demo users.\n"
    "  orbisdb sql DATABASE [--user USER] [--param NAME=VALUE]... \"STATEMENT\"\n"
    "      runs one Oracle statement or block as USER (default: ORBIS_USER, else ADMIN);\n"
    "      the session user's password comes from ORBIS_PASSWORD.\n"
    "  orbisdb user DATABASE NAME [--no-insert] [--no-update] [--no-delete]\n"
    "      creates or changes a user (on a server also its login, member of ORBIS_USER);\n"
    "      its password comes from ORBIS_NEW_PASSWORD (unset: none asked).\n"
    "  orbisdb role-password DATABASE [ROLE]\n"
    "      sets the password of ROLE (default ORBIS_USER) from ORBIS_ROLE_PASSWORD.\n";

struct UsageError {
    std::string message;
};

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

const char* categoryName(db::ErrorCategory c)
{
    using db::ErrorCategory;
    switch (c) {
    case ErrorCategory::Generic: return "error";
    case ErrorCategory::UniqueViolation: return "unique violation";
    case ErrorCategory::ForeignKeyViolation: return "foreign key violation";
    case ErrorCategory::NotNullViolation: return "not null violation";
    case ErrorCategory::CheckViolation: return "check violation";
    case ErrorCategory::ValueTooLarge: return "value too large";
    case ErrorCategory::RecordChanged: return "record changed";
    case ErrorCategory::Locked: return "locked";
    case ErrorCategory::Serialization: return "serialization failure";
    case ErrorCategory::ConnectionLost: return "connection lost";
    case ErrorCategory::OutcomeUnknown: return "outcome unknown";
    case ErrorCategory::DiskFull: return "disk full";
    case ErrorCategory::Syntax: return "syntax error";
    case ErrorCategory::NoSuchObject: return "no such object";
    case ErrorCategory::Permission: return "permission denied";
    case ErrorCategory::Cancelled: return "cancelled";
    case ErrorCategory::ReadOnly: return "read-only database";
    case ErrorCategory::Damaged: return "damaged database";
    }
    return "error";
}

// One value on one line of tab-separated output: null is empty, line breaks and tabs are
// escaped, binary data is only described.
std::string cell(const db::Value& v)
{
    if (v.isNull()) return {};
    if (v.kind() == db::Value::Kind::Blob) return "(blob, " + std::to_string(v.asBytes().size()) + " bytes)";
    std::string out;
    for (char c : v.asString()) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
    return out;
}

// An argument as it may be repeated: a connection string split by the shell, or put where an
// option goes, may hold a password.
std::string shown(const std::string& arg)
{
    // "--password=..." is the likeliest of all: the option's name is enough to tell.
    if (arg.rfind('-', 0) == 0) return arg.substr(0, arg.find('='));
    return db::shownServerName(arg).value_or("(a connection string that could not be read)");
}

int create(const std::vector<std::string>& args)
{
    if (args.empty()) throw UsageError{"create: no DATABASE given"};
    bool demo = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--demo") demo = true;
        else throw UsageError{"create: unknown option " + shown(args[i])};
    }
    std::vector<std::string> added;
    auto c = db::admin::openForAdministration(args[0], db::admin::AdminOpen::Create, &added);
    for (const std::string& column : added) std::cout << "Column " << column << " added: the database was older.\n";
    const std::string rolePassword = env("ORBIS_ROLE_PASSWORD");
    if (demo) {
        db::admin::DemoOptions o;
        o.rolePassword = rolePassword;
        o.userPassword = env("ORBIS_DEMO_PASSWORD");
        db::admin::fillDemoData(*c, o);
        std::cout << "Demo data written: users ADMIN and CONSULTA ";
        if (db::admin::usersAreServerLogins(*c))
            std::cout << "(server logins " << db::admin::loginName(*c, "ADMIN") << " and "
                      << db::admin::loginName(*c, "CONSULTA") << ", "
                      << (o.userPassword.empty() ? "without a password; set ORBIS_DEMO_PASSWORD to give them one"
                                                 : "password from ORBIS_DEMO_PASSWORD")
                      << ").\n";
        else
            std::cout << (o.userPassword.empty() ? "(no password asked; set ORBIS_DEMO_PASSWORD to give them one)"
                                                 : "(password from ORBIS_DEMO_PASSWORD)")
                      << ".\n";
    } else if (!rolePassword.empty()) {
        db::admin::setRolePassword(*c, "ORBIS_USER", rolePassword);
    }
    if (rolePassword.empty())
        std::cout << "The role ORBIS_USER has no password and cannot be enabled until one is set"
                     " (ORBIS_ROLE_PASSWORD, or: orbisdb role-password DATABASE).\n";
    std::cout << "Database " << db::admin::describeTarget(*c, args[0]) << " is ready.\n";
    return 0;
}

int sql(const std::vector<std::string>& args)
{
    std::string target, user = env("ORBIS_USER").empty() ? "ADMIN" : env("ORBIS_USER"), statement;
    std::vector<std::pair<std::string, std::string>> params;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--user" || a == "--param") {
            if (i + 1 >= args.size()) throw UsageError{"sql: " + a + " needs a value"};
            const std::string& v = args[++i];
            if (a == "--user") {
                user = v;
            } else {
                const auto eq = v.find('=');
                if (eq == std::string::npos) throw UsageError{"sql: --param wants NAME=VALUE"};
                params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            }
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError{"sql: unknown option " + shown(a) + " (passwords come from ORBIS_PASSWORD)"};
        } else if (target.empty()) {
            target = a;
        } else if (statement.empty()) {
            statement = a;
        } else {
            throw UsageError{"sql: give the statement as one argument, in quotes"};
        }
    }
    if (target.empty() || statement.empty()) throw UsageError{"sql: DATABASE and STATEMENT are needed"};

    // A session like a clerk's: it never creates a database file that is not there.
    db::ConnectParams p;
    p.serverName = target;
    p.userName = user;
    p.password = env("ORBIS_PASSWORD");
    auto conn = db::openConnection(p);
    db::Database database("Data_Base");
    database.attach(conn.get());

    db::Query q("Data_Base");
    q.setSqlText(statement);
    for (const auto& [name, value] : params) q.paramByName(name).setValue(db::Value(value));
    const auto translated = db::sql::translate(statement, conn->dialect());
    if (translated.size() == 1 && translated.front().returnsRows) {
        q.open();
        std::string names, types;
        for (int i = 0; i < q.fieldCount(); ++i) {
            names += (i ? "\t" : "") + q.field(i).fieldName();
            types += (i ? "\t" : "") + std::string(db::fieldTypeName(q.field(i).dataType()));
        }
        std::cout << names << '\n' << types << '\n';
        for (; !q.eof(); q.next()) {
            for (int i = 0; i < q.fieldCount(); ++i) std::cout << (i ? "\t" : "") << cell(q.field(i).value());
            std::cout << '\n';
        }
        q.close();
    } else {
        q.execSql();
        std::cout << q.rowsAffected() << " row(s) affected\n";
    }
    database.close();
    return 0;
}

int user(const std::vector<std::string>& args)
{
    if (args.size() < 2) throw UsageError{"user: DATABASE and NAME are needed"};
    bool noInsert = false, noUpdate = false, noDelete = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--no-insert") noInsert = true;
        else if (args[i] == "--no-update") noUpdate = true;
        else if (args[i] == "--no-delete") noDelete = true;
        else throw UsageError{"user: unknown option " + shown(args[i])};
    }
    auto c = db::admin::openForAdministration(args[0], db::admin::AdminOpen::Existing);
    const std::string password = env("ORBIS_NEW_PASSWORD");
    db::admin::setUser(*c, args[1], password, noInsert, noUpdate, noDelete);
    const std::string login = db::admin::loginName(*c, args[1]);
    if (!db::admin::usersAreServerLogins(*c)) {
        std::cout << "User " << login << (password.empty() ? " is asked no password" : " has a new password") << ".\n";
    } else if (password.empty()) {
        std::cout << "User " << args[1] << " logs in to the server as " << login
                  << ", member of orbis_user, without a password: the server's authentication rules"
                     " (pg_hba.conf) decide whether it may log in. Set ORBIS_NEW_PASSWORD to give it one.\n";
    } else {
        std::cout << "User " << args[1] << " logs in to the server as " << login
                  << ", member of orbis_user, with the password from ORBIS_NEW_PASSWORD.\n";
    }
    return 0;
}

int rolePassword(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2) throw UsageError{"role-password: DATABASE [ROLE]"};
    const std::string password = env("ORBIS_ROLE_PASSWORD");
    if (password.empty()) throw UsageError{"role-password: set ORBIS_ROLE_PASSWORD"};
    auto c = db::admin::openForAdministration(args[0], db::admin::AdminOpen::Existing);
    db::admin::setRolePassword(*c, args.size() > 1 ? args[1] : "ORBIS_USER", password);
    std::cout << "Role password stored.\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    try {
        if (command == "create") return create(args);
        if (command == "sql") return sql(args);
        if (command == "user") return user(args);
        if (command == "role-password") return rolePassword(args);
        throw UsageError{"unknown command " + shown(command)};
    } catch (const UsageError& e) {
        std::cerr << "orbisdb: " << e.message << "\n" << kUsage;
        return 2;
    } catch (const db::DatabaseError& e) {
        // A connection that was never made was not lost.
        const bool neverConnected = e.category() == db::ErrorCategory::ConnectionLost
            && (e.engineCode() == "08001" || e.engineCode() == "08004");
        std::cerr << "orbisdb: " << (neverConnected ? "cannot connect" : categoryName(e.category()))
                  << (e.engineCode().empty() ? "" : " [" + e.engineCode() + "]") << ": " << e.what() << '\n';
        return 1;
    } catch (const db::UsageError& e) {
        std::cerr << "orbisdb: usage: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "orbisdb: " << e.what() << '\n';
        return 1;
    }
}
