// The administrator's road to a team's database, on each engine: the built orbisdb tool creates
// the database with demo data, adds a clerk, changes the role password and runs statements,
// and then the built host program opens the module's screen on it as that clerk. On
// PostgreSQL the database is a fresh one of the throwaway server whose PUBLIC may not even
// connect, as a server shared by several teams has it: what a clerk needs must come from the
// tool. Everything runs as separate processes, with its secrets in the environment only.

#include "damaged_file.h"
#include "engines.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const char* const kSecrets[] = {"ORBIS_PASSWORD", "ORBIS_ROLE_PASSWORD", "ORBIS_DEMO_PASSWORD", "ORBIS_NEW_PASSWORD",
                                "ORBIS_USER"};

struct Outcome {
    std::string out, err;
    int status = -1; // exit code; -1: killed or ended by a signal
};

// Runs a program with the given environment added (no ORBIS_ secret inherited from whoever
// runs the tests), in `dir` when one is given, killing it after `timeoutS` seconds.
Outcome runProgram(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& dir = {}, int timeoutS = 90)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        for (const char* name : kSecrets) unsetenv(name);
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        std::vector<std::string> copy = args;
        std::string path = program;
        std::vector<char*> argv{path.data()};
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    const time_t deadline = time(nullptr) + timeoutS;
    int open = 2;
    while (open > 0) {
        const int left = static_cast<int>(deadline - time(nullptr));
        if (left <= 0 || poll(fds, 2, left * 1000) <= 0) {
            kill(pid, SIGKILL);
            r.err += "\n(killed after " + std::to_string(timeoutS) + " s)";
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i ? r.err : r.out).append(buf, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Outcome tool(const std::vector<std::string>& args, const std::vector<std::string>& env = {}, const std::string& dir = {})
{
    return runProgram(ORBIS_TOOL_PATH, args, env, dir);
}

std::string lastLine(const std::string& text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const auto nl = t.rfind('\n');
    return nl == std::string::npos ? t : t.substr(nl + 1);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Made up per run, shaped like nothing real.
std::string secret(const char* tag)
{
    return std::string(tag) + std::to_string(::getpid()) + "x" + std::to_string(::time(nullptr) % 100000);
}

// A database the tool has not created yet: what the tool and the host are given, and the
// administrator's own connection to look at the result.
class Target {
public:
    virtual ~Target() = default;
    virtual std::string name() const = 0;
    virtual bool server() const = 0;
    virtual std::string database() const = 0;
    // What `create` says it made ready.
    virtual std::string shownAs() const = 0;
    virtual std::unique_ptr<db::Connection> owner() const = 0;
};

class FileTarget : public Target {
public:
    FileTarget()
        : dir_(tempDir())
    {
    }
    ~FileTarget() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string name() const override { return "sqlite"; }
    bool server() const override { return false; }
    std::string database() const override { return (dir_ / "team.db").string(); }
    std::string shownAs() const override { return database(); }
    std::unique_ptr<db::Connection> owner() const override { return db::admin::createSqliteDatabase(database()); }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

class ServerTarget : public Target {
public:
    // `login`: the server login the case makes, dropped with the database (logins belong to
    // the whole server).
    ServerTarget(std::string base, std::string login)
        : base_(std::move(base))
        , login_(std::move(login))
        , dbName_("orbis_tool_" + std::to_string(::getpid()) + "_" + std::to_string(++serial_))
    {
        auto server = connectTo(base_);
        server->execute("CREATE DATABASE " + dbName_ + " TEMPLATE template0 ENCODING 'UTF8'", {});
        server->execute("REVOKE CONNECT, TEMPORARY ON DATABASE " + dbName_ + " FROM PUBLIC", {});
    }
    ~ServerTarget() override
    {
        try {
            auto server = connectTo(base_);
            server->execute("DROP DATABASE IF EXISTS " + dbName_ + " WITH (FORCE)", {});
            server->execute("DROP ROLE IF EXISTS " + login_, {});
        } catch (const std::exception& e) {
            ADD_FAILURE() << "could not drop " << dbName_ << ": " << e.what();
        }
    }
    std::string name() const override { return "postgres"; }
    bool server() const override { return true; }
    std::string database() const override { return base_ + " dbname=" + dbName_; }
    std::string shownAs() const override { return dbName_ + " on "; }
    std::unique_ptr<db::Connection> owner() const override { return connectTo(database()); }
    std::string base() const { return base_; }

    static std::unique_ptr<db::Connection> connectTo(const std::string& conninfo)
    {
        db::ConnectParams p;
        p.serverName = conninfo;
        return db::openConnection(p);
    }

private:
    static inline int serial_ = 0;
    std::string base_, login_, dbName_;
};

std::vector<std::unique_ptr<Target>> targets(const std::string& login)
{
    std::vector<std::unique_ptr<Target>> out;
    out.push_back(std::make_unique<FileTarget>());
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (pg && *pg) out.push_back(std::make_unique<ServerTarget>(pg, login));
    return out;
}

std::int64_t count(db::Connection& c, const std::string& oracleText)
{
    return oracleRows(c, oracleText).at(0).at(0).asInt();
}

// First column of the first row of a statement in the server's own dialect.
db::Value native(db::Connection& c, const std::string& sql, const std::vector<db::Value>& params = {})
{
    auto cur = c.query(sql, params);
    std::vector<db::Value> row;
    return cur->fetch(row) ? row.at(0) : db::Value();
}

// The host program on the database as `user`, closed by the test clerk once the screen shows.
Outcome host(const Target& t, const std::string& user, const std::string& password)
{
    return runProgram(ORBIS_HOST_PATH, {"--database", t.database(), "--user", user, "--company", "2"},
                      {"ORBIS_PASSWORD=" + password, "QT_QPA_PLATFORM=offscreen",
                       "QT_PLUGIN_PATH=" ORBIS_CLERK_PLUGIN_DIR, "QT_QPA_GENERIC_PLUGINS=orbistestclerk"});
}

} // namespace

TEST(OrbisdbTool, CreatesATeamDatabaseWhoseClerkOpensTheScreenThroughTheHost)
{
    if (!std::getenv("ORBIS_PG_CONNINFO")) std::printf("ORBIS_PG_CONNINFO is not set: the embedded engine only\n");
    const std::string role1 = secret("Role"), role2 = secret("Other"), demo = secret("Demo"), clerk = secret("Clerk");
    for (const auto& t : targets("balcao")) {
        SCOPED_TRACE(t->name());
        const auto noSecretIn = [&](const Outcome& r) {
            for (const std::string& s : {role1, role2, demo, clerk})
                EXPECT_FALSE(contains(r.out + r.err, s)) << "a password was echoed";
        };

        // Twice: the second run finds everything in place and changes nothing.
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE("create, pass " + std::to_string(pass));
            const Outcome r = tool({"create", t->database(), "--demo"},
                               {"ORBIS_ROLE_PASSWORD=" + role1, "ORBIS_DEMO_PASSWORD=" + demo});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_TRUE(contains(r.out, "Demo data written: users ADMIN and CONSULTA")) << r.out;
            EXPECT_TRUE(contains(r.out, "Database " + t->shownAs())) << r.out;
            EXPECT_FALSE(contains(r.out, "has no password")) << r.out;
            noSecretIn(r);
            auto owner = t->owner();
            EXPECT_EQ(count(*owner, "select count(*) from orbis_fis.empresa"), 6);
            EXPECT_EQ(count(*owner, "select count(*) from orbis_mat.nota_entrada_parametros"), 4);
            EXPECT_EQ(count(*owner, "select count(*) from orbis.usuario where usuario in ('ADMIN', 'CONSULTA')"), 2);
        }

        {
            const Outcome r = tool({"user", t->database(), "BALCAO", "--no-delete"}, {"ORBIS_NEW_PASSWORD=" + clerk});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            // Written without lower-case letters, the name is the server's folded login name.
            EXPECT_TRUE(contains(r.out, t->server() ? "User BALCAO logs in to the server as balcao, member of orbis_user"
                                                    : "User BALCAO has a new password"))
                << r.out;
            noSecretIn(r);
            auto owner = t->owner();
            const Rows rights = oracleRows(*owner, "select no_insert, no_update, no_delete, todas_empresas from orbis.usuario "
                                                   "where usuario = 'BALCAO'");
            ASSERT_EQ(rights.size(), 1u);
            EXPECT_EQ(rights[0][0].asInt(), 0);
            EXPECT_EQ(rights[0][1].asInt(), 0);
            EXPECT_EQ(rights[0][2].asInt(), 1);
            EXPECT_EQ(rights[0][3].asInt(), 1);
            if (t->server()) {
                EXPECT_EQ(native(*owner,
                                 "SELECT rolcanlogin::text || ' ' || (rolpassword IS NOT NULL)::text || ' '"
                                 " || pg_has_role(rolname, 'orbis_user', 'MEMBER')::text FROM pg_roles WHERE rolname = 'balcao'")
                              .asString(),
                          "true true true")
                    << "a login with a password, member of the application role";
            }
        }

        {
            const Outcome r = tool({"role-password", t->database()}, {"ORBIS_ROLE_PASSWORD=" + role2});
            ASSERT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out, "Role password stored.\n");
        }
        // The clerk enables the role with the new password only.
        const std::vector<std::string> asClerk{"ORBIS_PASSWORD=" + clerk};
        const Outcome withNew = tool({"sql", t->database(), "--user", "BALCAO", "SET ROLE ORBIS_USER IDENTIFIED BY " + role2}, asClerk);
        EXPECT_EQ(withNew.status, 0) << withNew.out << withNew.err;
        const Outcome withOld = tool({"sql", t->database(), "--user", "BALCAO", "SET ROLE ORBIS_USER IDENTIFIED BY " + role1}, asClerk);
        EXPECT_EQ(withOld.status, 1) << withOld.out << withOld.err;
        EXPECT_FALSE(contains(withOld.err, role1)) << "the password is masked in the error";

        // Sessions of the users the tool made. The server itself hides the company CONSULTA may
        // not see; the embedded file shows whatever a statement asks for.
        const struct {
            const char* user;
            std::string password;
            const char* statement;
            std::string expected;
        } statements[] = {
            {"BALCAO", clerk, "select count(*) N from orbis_fis.empresa", "6"},
            {"CONSULTA", demo, "select count(*) N from orbis_fis.empresa", t->server() ? "5" : "6"},
            {"CONSULTA", demo, "select count(*) N from orbis_fis.empresa where orbis.permissao_empresa(codigo_empresa) = 1", "5"},
            {"BALCAO", clerk, "update orbis_mat.nota_entrada_parametros set prazo = 'A' where codigo_empresa = 2",
             "1 row(s) affected"},
        };
        for (const auto& s : statements) {
            SCOPED_TRACE(std::string(s.user) + ": " + s.statement);
            const Outcome r = tool({"sql", t->database(), "--user", s.user, s.statement}, {"ORBIS_PASSWORD=" + s.password});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(lastLine(r.out), s.expected) << r.out << r.err;
        }
        {
            auto owner = t->owner();
            EXPECT_EQ(oracleRows(*owner, "select prazo from orbis_mat.nota_entrada_parametros where codigo_empresa = 2")
                          .at(0).at(0).asString(),
                      "A");
        }

        // The host opens the screen for the new clerk (every company) and for CONSULTA (one hidden).
        const struct {
            const char* user;
            std::string password;
            const char* rows;
        } clerks[] = {{"BALCAO", clerk, "rows=4"}, {"CONSULTA", demo, "rows=3"}};
        for (const auto& c : clerks) {
            SCOPED_TRACE(std::string("host as ") + c.user);
            const Outcome r = host(*t, c.user, c.password);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_TRUE(contains(r.out, "Module loaded and synchronised")) << r.out << r.err;
            EXPECT_TRUE(contains(r.err, std::string("clerk: F_Parametro_Nota_Entrada ") + c.rows)) << r.out << r.err;
            EXPECT_FALSE(contains(r.err, "unexpected window")) << r.err;
            EXPECT_TRUE(contains(r.out, "Module released.")) << r.out << r.err;
        }
    }
}

TEST(OrbisdbTool, AMistakenDatabaseIsRefusedAndNothingIsCreated)
{
    FileTarget files;
    const std::string missing = (files.dir() / "mistyped.db").string();
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* error;
    } cases[] = {
        {"user", {"user", missing, "CAIXA"}, {}, "No database file"},
        {"role-password", {"role-password", missing}, {"ORBIS_ROLE_PASSWORD=x"}, "No database file"},
        {"sql", {"sql", missing, "select 1 from dual"}, {}, "orbisdb:"},
        // libpq words with neither host nor dbname would otherwise be a file name; the text,
        // which may hold a password, is not repeated.
        {"create, key=value", {"create", "port=5432 password=NotShown"}, {}, "names neither host= nor dbname="},
        {"user, key=value", {"user", "service=orbis", "CAIXA"}, {}, "names neither host= nor dbname="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = tool(c.args, c.env, files.dir().string());
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, c.error)) << r.err;
        EXPECT_FALSE(contains(r.err, "NotShown")) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(files.dir())) << "a database file was left behind";
    }

    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (!pg || !*pg) GTEST_SKIP() << "ORBIS_PG_CONNINFO is not set: no PostgreSQL server in this run";
    ServerTarget empty(pg, "caixa");
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* error;
    } serverCases[] = {
        {"no such database", {"user", std::string(pg) + " dbname=orbis_tool_no_such_db", "CAIXA"}, "does not exist"},
        {"database without the module", {"user", empty.database(), "CAIXA"}, "has none of the module's tables: create them first"},
        {"role password on it", {"role-password", empty.database()}, "has none of the module's tables"},
    };
    for (const auto& c : serverCases) {
        SCOPED_TRACE(c.what);
        const Outcome r = tool(c.args, {"ORBIS_ROLE_PASSWORD=x"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, c.error)) << r.err;
    }
    EXPECT_EQ(native(*empty.owner(), "SELECT count(*) FROM pg_namespace WHERE nspname = 'orbis'").asInt(), 0)
        << "nothing was created";

    // Set up by its owner, the database is changed by no other server user, clerk or not.
    ASSERT_EQ(tool({"create", empty.database()}).status, 0);
    ASSERT_EQ(tool({"user", empty.database(), "CAIXA"}).status, 0);
    const Outcome r = tool({"create", empty.database() + " user=caixa"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "belong to the server user")) << r.err;
}

namespace {

// A connection that only looks: on the embedded engine the administrator's own would bring
// the file up to date as it opens it.
std::unique_ptr<db::Connection> looker(const Target& t)
{
    if (t.server()) return t.owner();
    db::ConnectParams p;
    p.serverName = t.database();
    p.userName = "ADMIN";
    return db::openConnection(p);
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parameters table as an older release left it: without `columns`.
void dropParameterColumns(const Target& t, db::Connection& c, const std::vector<std::string>& columns)
{
    if (t.server()) {
        for (const std::string& col : columns) c.execute("ALTER TABLE orbis_mat.nota_entrada_parametros DROP COLUMN " + col, {});
        return;
    }
    std::string kept;
    auto cur = c.query("SELECT name FROM pragma_table_info('ORBIS_MAT__NOTA_ENTRADA_PARAMETROS')", {});
    std::vector<db::Value> row;
    while (cur->fetch(row)) {
        bool dropped = false;
        for (const std::string& col : columns) dropped = dropped || col == row[0].asString();
        if (!dropped) kept += (kept.empty() ? "" : ", ") + row[0].asString();
    }
    cur.reset();
    c.execute("CREATE TABLE OLD_PARAMETROS AS SELECT " + kept + " FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS", {});
    c.execute("DROP TABLE ORBIS_MAT__NOTA_ENTRADA_PARAMETROS", {});
    c.execute("ALTER TABLE OLD_PARAMETROS RENAME TO ORBIS_MAT__NOTA_ENTRADA_PARAMETROS", {});
}

void forgetVersion(const Target& t, db::Connection& c)
{
    c.execute(t.server() ? "DROP TABLE orbis.schema_versao" : "DROP TABLE ORBIS__SCHEMA_VERSAO", {});
}

bool hasCompanyFantasyName(db::Connection& c)
{
    return native(c, c.dialect() == db::Dialect::Postgres
                         ? "SELECT count(*)::int FROM information_schema.columns WHERE table_schema = 'orbis_fis'"
                           " AND table_name = 'empresa' AND column_name = 'nome_fantasia'"
                         : "SELECT count(*) FROM pragma_table_info('ORBIS_FIS__EMPRESA') WHERE name = 'NOME_FANTASIA'")
               .asInt()
        != 0;
}

bool hasVersionTable(db::Connection& c)
{
    return native(c, c.dialect() == db::Dialect::Postgres
                         ? "SELECT (to_regclass('orbis.schema_versao') IS NOT NULL)::int"
                         : "SELECT count(*) FROM sqlite_schema WHERE name = 'ORBIS__SCHEMA_VERSAO'")
               .asInt()
        != 0;
}

} // namespace

// An older database is completed, in one go or not at all; a newer or damaged one is refused
// and left as it was. Each case starts from a fresh database with demo data.
TEST(OrbisdbTool, AnOlderDatabaseIsCompletedAndANewerOrDamagedOneIsRefused)
{
    const std::string kTable = "ORBIS_MAT.NOTA_ENTRADA_PARAMETROS.";
    const struct {
        const char* what;
        bool fileOnly;
        // Ages the database through one administrator's connection: on the embedded engine
        // each opening would complete the file again.
        std::function<void(const Target&)> age;
        int status;
        std::vector<std::string> said; // on stdout when it succeeds, on stderr when refused
        // Afterwards: the version recorded (0: none), and whether the columns are there.
        int version;
        bool complete;
    } cases[] = {
        {"today's objects, no version recorded", false, [](const Target& t) { forgetVersion(t, *t.owner()); }, 0, {"is ready."}, 1, true},
        {"older: two columns the screens use are missing", false,
         [](const Target& t) {
             auto c = t.owner();
             dropParameterColumns(t, *c, {"PIS_COFINS", "UTILIZA_CONSOLE_DIVERGENCIA"});
             forgetVersion(t, *c);
         },
         0, {"Column " + kTable + "PIS_COFINS added", "Column " + kTable + "UTILIZA_CONSOLE_DIVERGENCIA added", "is ready."},
         1, true},
        // The key cannot be added to rows that have none: nothing is added, not even the
        // column of another table, added before the key was tried.
        {"older: the key column is missing too", false,
         [](const Target& t) {
             auto c = t.owner();
             c->execute(t.server() ? "ALTER TABLE orbis_fis.empresa DROP COLUMN nome_fantasia"
                                   : "ALTER TABLE ORBIS_FIS__EMPRESA DROP COLUMN NOME_FANTASIA",
                        {});
             dropParameterColumns(t, *c, {"ID_NOTA_ENTRADA_PARAMETROS", "UTILIZA_CONSOLE_DIVERGENCIA"});
             forgetVersion(t, *c);
         },
         1, {"lacks the column ID_NOTA_ENTRADA_PARAMETROS", "Nothing was changed"}, 0, false},
        {"newer version", false,
         [](const Target& t) {
             t.owner()->execute(t.server() ? "UPDATE orbis.schema_versao SET versao = 2" : "UPDATE ORBIS__SCHEMA_VERSAO SET VERSAO = 2", {});
         },
         1, {"holds version 2", "newer than version 1", "Nothing was changed"}, 2, true},
        {"damaged table", true,
         [](const Target& t) { damageTable(t.database(), "ORBIS_FIS__EMPRESA"); },
         1, {"damaged database", "is damaged", "Nothing was changed", "Restore the latest backup"}, 1, true},
    };
    for (const auto& c : cases) {
        for (const auto& t : targets("nobody")) {
            if (c.fileOnly && t->server()) continue;
            SCOPED_TRACE(std::string(c.what) + " on " + t->name());
            ASSERT_EQ(tool({"create", t->database(), "--demo"}).status, 0);
            c.age(*t);
            const std::string before = t->server() ? std::string() : fileBytes(t->database());

            const Outcome r = tool({"create", t->database()});
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            for (const std::string& s : c.said) EXPECT_TRUE(contains(c.status == 0 ? r.out : r.err, s)) << r.out << r.err;
            if (c.status != 0) {
                EXPECT_FALSE(contains(r.out, "is ready")) << r.out;
                if (!t->server()) {
                    EXPECT_TRUE(fileBytes(t->database()) == before) << "the file was changed";
                }
            }
            if (c.fileOnly) continue; // the damaged table reads no better afterwards

            auto look = looker(*t);
            const bool versioned = hasVersionTable(*look);
            EXPECT_EQ(versioned ? count(*look, "select max(versao) from orbis.schema_versao") : 0, c.version);
            // The rows are all there, and those of an older table got the new column's default.
            EXPECT_EQ(count(*look, "select count(*) from orbis_mat.nota_entrada_parametros"), 4);
            EXPECT_EQ(count(*look, "select sum(codigo_empresa) from orbis_mat.nota_entrada_parametros"), 1 + 2 + 3 + 6);
            if (c.complete) {
                EXPECT_EQ(count(*look, "select count(utiliza_console_divergencia) from orbis_mat.nota_entrada_parametros"), 4);
            }
            EXPECT_EQ(hasCompanyFantasyName(*look), c.complete);
        }
    }
}

// No password reaches the standard output or the standard error: not one written into the
// connection string, which libpq's own words quote when it cannot read the string, nor one of
// the environment. On each engine the whole road runs with secrets everywhere they may be put;
// then the strings an administrator may get wrong.
TEST(OrbisdbTool, NoPasswordIsEverShown)
{
    const std::string inString = secret("Cadeia"), session = secret("Sessao"), role = secret("Papel"),
                      demo = secret("Demo"), fresh = secret("Nova");
    const auto noSecretIn = [&](const Outcome& r) {
        for (const std::string& s : {inString, session, role, demo, fresh})
            EXPECT_FALSE(contains(r.out + r.err, s)) << "a password was shown:\n" << r.out << r.err;
    };
    const std::vector<std::string> secrets{"ORBIS_PASSWORD=" + session, "ORBIS_ROLE_PASSWORD=" + role,
                                           "ORBIS_DEMO_PASSWORD=" + demo, "ORBIS_NEW_PASSWORD=" + fresh};
    for (const auto& t : targets("caixa")) {
        SCOPED_TRACE(t->name());
        // libpq takes password= after a line break as after a blank.
        const std::string db = t->server() ? t->database() + "\npassword=" + inString : t->database();
        const struct {
            const char* what;
            std::vector<std::string> args;
            int status;
            const char* told;
        } cases[] = {
            {"create", {"create", db, "--demo"}, 0, "is ready."},
            {"user", {"user", db, "CAIXA"}, 0, " password"},
            {"role password", {"role-password", db}, 0, "Role password stored."},
            {"sql", {"sql", db, "--user", "ADMIN", "select count(*) from orbis_fis.empresa"}, 0, "\n6\n"},
            {"password as an option", {"sql", db, "--password=" + inString, "select 1 from dual"}, 2,
             "unknown option --password (passwords come from ORBIS_PASSWORD)"},
            {"password where an option goes", {"create", db, "password=" + inString}, 2, "unknown option password=***"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<std::string> env = secrets;
            // The demo users were given a password: ADMIN's is the session's.
            if (std::string(c.what) == "sql") env[0] = "ORBIS_PASSWORD=" + demo;
            const Outcome r = tool(c.args, env);
            EXPECT_EQ(r.status, c.status) << r.out << r.err;
            EXPECT_TRUE(contains(r.out + r.err, c.told)) << r.out << r.err;
            noSecretIn(r);
        }
    }

    FileTarget files;
    const auto nowhere = files.dir() / "no-server"; // a socket folder where no server listens
    const std::string sock = nowhere.string();
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* told;
    } cases[] = {
        {"line break", {"create", "host=" + sock + " port=5999 dbname=orbis\npassword=" + inString}, 1, "cannot connect"},
        {"percent-encoded key", {"sql", "postgresql:///orbis?port=5999&pass%77ord=" + inString, "select 1 from dual"}, 1,
         "cannot connect"},
        {"neither host nor dbname, sql", {"sql", "user=maria password=" + inString, "select 1 from dual"}, 1, "cannot connect"},
        {"neither host nor dbname, create", {"create", "user=maria password=" + inString}, 1, "names neither host= nor dbname="},
        {"blank in the password", {"create", "host=" + sock + " dbname=orbis password=" + inString + " " + inString}, 1,
         "could not be read"},
        {"blank in the password, sql", {"sql", "host=" + sock + " password=" + inString + " " + inString, "select 1 from dual"},
         1, "could not be read"},
        {"unterminated quote", {"role-password", "host=" + sock + " password='" + inString}, 1, "could not be read"},
        {"no key", {"user", "orbis password=" + inString, "CAIXA"}, 1, "could not be read"},
        {"bad percent-encoding", {"create", "postgresql://maria:" + inString + "%ZZ@/orbis"}, 1, "could not be read"},
        {"bad percent-encoding, sql", {"sql", "postgresql://maria:" + inString + "%ZZ@/orbis", "select 1 from dual"}, 1,
         "could not be read"},
        {"unknown URI parameter", {"create", "postgresql://maria:" + inString + "@/orbis?nosuch=1"}, 1, "could not be read"},
        {"for a command", {"password=" + inString}, 2, "unknown command password=***"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = secrets;
        env.push_back("PGHOST=" + sock);
        env.push_back("PGPORT=5999");
        const Outcome r = tool(c.args, env, files.dir().string());
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, c.told)) << r.err;
        noSecretIn(r);
        EXPECT_TRUE(std::filesystem::is_empty(files.dir())) << "a database file was left behind";
    }
}
