// The built host program as a clerk starts it, in a process of its own and offscreen, with the
// test clerk (a Qt generic plugin) loaded into it: the clerk reports on stderr what each window
// shows and closes it, so the host ends by itself. What the host meets here: a screen that
// fails while it is built, the faults that keep it from starting, a read-only database file,
// and Ctrl+C.

#include "engines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The host program running with the test clerk; its output is gathered as it comes.
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        int toOut[2], toErr[2];
        if (pipe(toOut) != 0 || pipe(toErr) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toOut[1], 1);
            dup2(toErr[1], 2);
            close(toOut[0]);
            close(toErr[0]);
            for (const char* name : {"ORBIS_PASSWORD", "ORBIS_ROLE_PASSWORD", "ORBIS_TEST_CLERK_STAYS"}) unsetenv(name);
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            setenv("QT_PLUGIN_PATH", ORBIS_CLERK_PLUGIN_DIR, 1);
            setenv("QT_QPA_GENERIC_PLUGINS", "orbistestclerk", 1);
            for (const std::string& e : env) {
                const auto eq = e.find('=');
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
            std::vector<std::string> copy = args;
            std::string path = ORBIS_HOST_PATH;
            std::vector<char*> argv{path.data()};
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(toOut[1]);
        close(toErr[1]);
        fds_[0] = toOut[0];
        fds_[1] = toErr[0];
    }
    ~HostProcess()
    {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }

    // Reads until `part` shows in the standard error, the output ends, or `timeoutS` passes.
    bool waitForErr(const std::string& part, int timeoutS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
        while (!contains(err, part)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    void signal(int sig) { kill(pid_, sig); }
    // Reads everything, then the exit status: -1 for a program that a signal ended (or that
    // was killed after `timeoutS`).
    int finish(int timeoutS = 90)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
        while (fds_[0] >= 0 || fds_[1] >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) {
                kill(pid_, SIGKILL);
                err += "\n(killed after " + std::to_string(timeoutS) + " s)";
                break;
            }
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

private:
    bool readSome(int timeoutMs)
    {
        pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (fds_[0] < 0 && fds_[1] < 0) return false;
        if (poll(p, 2, timeoutMs) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds_[i], buf, sizeof buf);
            if (n > 0) {
                (i ? err : out).append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds_[i]);
                fds_[i] = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    bool done_ = false;
};

struct Outcome {
    int status;
    std::string out, err;
};

Outcome host(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    HostProcess p(args, env);
    const int status = p.finish();
    return {status, p.out, p.err};
}

std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int64_t count(db::Connection& c, const std::string& oracleText) { return oracleRows(c, oracleText).at(0).at(0).asInt(); }

// What neither a sanitizer nor the module's unload check may have said.
void expectCleanEnd(const Outcome& r)
{
    EXPECT_FALSE(contains(r.err, "Need call dxFinalize")) << r.err;
    EXPECT_FALSE(contains(r.err, "Sanitizer")) << r.err;
    EXPECT_FALSE(contains(r.err, "runtime error:")) << r.err;
}

// The lines the host itself wrote on stderr (Qt and the clerk write there too).
int hostLines(const std::string& err)
{
    int n = 0;
    for (std::size_t at = 0; (at = err.find("orbis-host: ", at)) != std::string::npos; ++at)
        if (at == 0 || err[at - 1] == '\n') ++n;
    return n;
}

} // namespace

TEST(HostProgram, AScreenThatFailsWhileBuiltIsShownAndTheModuleIsStillReleased)
{
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        // The table every statement of the server's clock and messages reads from.
        engine->admin().execute(engine->name() == "postgres" ? "DROP TABLE public.dual CASCADE" : "DROP TABLE DUAL", {});
        const Outcome r = host({"--database", engine->serverName(), "--user", "ADMIN", "--company", "2"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "Module loaded and synchronised")) << r.out << r.err;
        // The server cannot word the message without the table: the window says so itself.
        EXPECT_TRUE(contains(r.err, "clerk: error window \"Ocorreu um erro e a mensagem para o usuário não pôde ser obtida"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "The module reported an error in ex_parametros_nota_entrada")) << r.err;
        EXPECT_FALSE(contains(r.err, "clerk: F_Parametro_Nota_Entrada")) << r.err;
        EXPECT_TRUE(contains(r.out, "Module released.")) << "LibExit was called\n" << r.out << r.err;
        expectCleanEnd(r);
    }
}

TEST(HostProgram, AFaultAtStartIsToldInTheUsersLanguageAndWritesNothing)
{
    const auto dir = tempDir();
    DemoDb demo;
    const auto good = dir / "copy.db";
    std::filesystem::copy_file(demo.path(), good);
    {
        std::ofstream(dir / "empty.db", std::ios::binary).close();
        std::ofstream(dir / "notes.db", std::ios::binary) << "minutes of the meeting\n";
        std::filesystem::copy_file(demo.path(), dir / "damaged.db");
        // The schema's pages after the file header, overwritten.
        std::fstream f(dir / "damaged.db", std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(100);
        const std::string junk(8192, '\xa5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const auto path = [&](const char* name) { return (dir / name).string(); };
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* shown; // the start of the window's message
    } cases[] = {
        {"missing file", {"--database", path("mistyped.db")}, 1, "O arquivo do banco de dados não existe:\\n"},
        {"missing file, Spanish", {"--database", path("mistyped.db"), "--language", "2"}, 1,
         "El archivo de la base de datos no existe:"},
        {"empty file", {"--database", path("empty.db")}, 1, "O arquivo do banco de dados está vazio (0 bytes)"},
        {"not a database", {"--database", path("notes.db")}, 1, "O arquivo não é um banco de dados:"},
        {"damaged", {"--database", path("damaged.db")}, 1, "O arquivo do banco de dados está danificado"},
        {"unknown user", {"--database", good.string(), "--user", "FULANO"}, 1,
         "Entrada recusada para o usuário FULANO: usuário desconhecido ou senha incorreta."},
        {"unknown user, English", {"--database", good.string(), "--user", "FULANO", "--language", "3"}, 1,
         "Login refused for user FULANO: unknown user or wrong password."},
        {"company abc", {"--database", good.string(), "--company", "abc"}, 2, "Código de empresa inválido: abc."},
        {"company 0", {"--database", good.string(), "--company", "0"}, 2, "Código de empresa inválido: 0."},
        {"language 9", {"--database", good.string(), "--language", "9"}, 2, "Idioma inválido: 9."},
        {"language x", {"--database", good.string(), "--language", "x"}, 2, "Idioma inválido: x."},
        {"empty user", {"--database", good.string(), "--user", " "}, 2, "Nenhum usuário informado."},
        {"unknown option, Spanish", {"--database", good.string(), "--language", "2", "--empresa", "3"}, 2,
         "Opción no válida en la línea de comandos: --empresa\" titled \"Orbis - el programa no pudo iniciarse\" details \"Unknown option 'empresa'.\""},
    };
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    for (const auto& f : std::filesystem::directory_iterator(dir)) files.emplace_back(f.path(), bytesOf(f.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = host(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, std::string("clerk: start-up fault \"") + c.shown)) << r.err;
        EXPECT_EQ(hostLines(r.err), 1) << r.err;
        EXPECT_FALSE(contains(r.out, "Module loaded")) << r.out;
        expectCleanEnd(r);
    }
    // The details area holds the engine's own words.
    const Outcome damaged = host({"--database", path("damaged.db")});
    EXPECT_TRUE(contains(damaged.err, "details \"database disk image is malformed [11]\"")) << damaged.err;
    for (const auto& [file, bytes] : files) EXPECT_EQ(bytesOf(file), bytes) << file << " was changed";
    EXPECT_FALSE(std::filesystem::exists(dir / "mistyped.db")) << "a database file was created";
    std::filesystem::remove_all(dir);
}

TEST(HostProgram, AServerThatCannotBeHadIsToldAndNothingChanges)
{
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (!pg || !*pg) GTEST_SKIP() << "ORBIS_PG_CONNINFO is not set: no PostgreSQL server in this run";
    PostgresEngine engine(pg);
    const auto nowhere = tempDir(); // a socket folder where no server listens
    const auto rows = [&] {
        return std::to_string(count(engine.admin(), "select count(*) from orbis.orbis_session")) + " "
            + std::to_string(count(engine.admin(), "select count(*) from orbis_mat.nota_entrada_parametros")) + " "
            + std::to_string(count(engine.admin(), "select max(id_nota_entrada_parametros) from orbis_mat.nota_entrada_parametros"));
    };
    const std::string before = rows();
    const struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* shown;
    } cases[] = {
        {"server down", {"--database", "host=" + nowhere.string() + " port=5999 dbname=orbis"},
         "O servidor de banco de dados não responde."},
        {"server down, English", {"--database", "host=" + nowhere.string() + " port=5999 dbname=orbis", "--language", "3"},
         "The database server does not answer."},
        {"login refused", {"--database", engine.serverName(), "--user", "FULANO"},
         "O servidor de banco de dados recusou a conexão.\\nConfira o usuário (FULANO)"},
        {"no such database", {"--database", std::string(pg) + " dbname=orbis_no_such_db", "--user", "ADMIN"},
         "O servidor de banco de dados recusou a conexão."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = host(c.args, {"ORBIS_PASSWORD=NotShown1"});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, std::string("clerk: start-up fault \"") + c.shown)) << r.err;
        EXPECT_EQ(hostLines(r.err), 1) << r.err;
        EXPECT_FALSE(contains(r.out + r.err, "NotShown1")) << "the password was shown";
        expectCleanEnd(r);
    }
    EXPECT_EQ(rows(), before);
    std::filesystem::remove_all(nowhere);
}

TEST(HostProgram, AReadOnlyFileOpensForReading)
{
    DemoDb demo;
    const auto dir = tempDir();
    const auto file = dir / "copy.db";
    std::filesystem::copy_file(demo.path(), file);
    std::filesystem::copy_file(demo.path() + ".seq", dir / "copy.db.seq");
    const std::string bytes = bytesOf(file);
    using std::filesystem::perms;
    const struct Case {
        const char* what;
        perms file, folder;
    } cases[] = {
        {"file marked read-only", perms::owner_read | perms::group_read | perms::others_read, perms::owner_all},
        {"folder marked read-only", perms::owner_read | perms::owner_write, perms::owner_read | perms::owner_exec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::permissions(file, c.file);
        std::filesystem::permissions(dir, c.folder);
        // A view-only clerk sees the list as on a writable copy.
        const Outcome r = host({"--database", file.string(), "--user", "CONSULTA", "--company", "2"});
        std::filesystem::permissions(dir, perms::owner_all);
        std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, "clerk: F_Parametro_Nota_Entrada rows=3")) << r.err;
        EXPECT_FALSE(contains(r.err, "unexpected window")) << r.err;
        EXPECT_TRUE(contains(r.out, "Module released.")) << r.out;
        expectCleanEnd(r);
        EXPECT_EQ(bytesOf(file), bytes) << "the file was changed";
    }
    std::filesystem::remove_all(dir);
}

TEST(HostProgram, CtrlCOrTermClosesTheScreenAndReleasesTheModule)
{
    DemoDb demo;
    const struct Case {
        const char* what;
        int signal;
        std::vector<std::string> extra;
        const char* shown;
        const char* said;
    } cases[] = {
        {"Ctrl+C, modal screen", SIGINT, {}, "clerk: F_Parametro_Nota_Entrada rows=", "Interrupted: closing the screens."},
        {"SIGTERM, modeless screen", SIGTERM, {"--modeless"}, "clerk: F_Parametro_Nota_Entrada shown modeless",
         "Terminated: closing the screens."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args{"--database", demo.path(), "--user", "ADMIN"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // The clerk says when the screen is up, and leaves it open.
        HostProcess p(args, {"ORBIS_TEST_CLERK_STAYS=1"});
        ASSERT_TRUE(p.waitForErr(c.shown, 60)) << p.out << p.err;
        p.signal(c.signal);
        const int status = p.finish();
        EXPECT_EQ(status, 0) << p.out << p.err;
        EXPECT_TRUE(contains(p.out, c.said)) << p.out << p.err;
        EXPECT_TRUE(contains(p.out, "Module released.")) << "LibExit was called\n" << p.out << p.err;
        expectCleanEnd({status, p.out, p.err});
    }
}

// A password written into --database, or given in ORBIS_PASSWORD, shows nowhere: not on the
// standard output, not among the host's lines on stderr, not in the window's message or its
// technical details (the clerk reports both on stderr). The strings libpq cannot read are the
// dangerous ones: its own words quote them.
TEST(HostProgram, NoPasswordIsEverShown)
{
    const std::string secret = "Sekr3t" + std::to_string(::getpid());
    const std::string given = "Dado" + std::to_string(::getpid()); // ORBIS_PASSWORD
    const auto nowhere = tempDir(); // a socket folder where no server listens
    const std::string sock = nowhere.string();
    std::string sockInUri;
    for (char ch : sock) sockInUri += ch == '/' ? std::string("%2F") : std::string(1, ch);
    DemoDb demo;
    const auto copy = nowhere / "copy.db";
    std::filesystem::copy_file(demo.path(), copy);
    if (std::filesystem::exists(demo.path() + ".seq")) std::filesystem::copy_file(demo.path() + ".seq", nowhere / "copy.db.seq");
    const char* unreadable = "O banco de dados não pôde ser aberto:\\n(uma cadeia de conexão que não pôde ser lida)";
    const char* down = "O servidor de banco de dados não responde.";
    const char* opened = "clerk: F_Parametro_Nota_Entrada rows=";
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int status;
        std::string told; // in the clerk's report: the window's message, or the screen
    };
    std::vector<Case> cases = {
        {"password after a line break", {"--database", "host=" + sock + " port=5999 dbname=orbis\npassword=" + secret}, 1,
         std::string("clerk: start-up fault \"") + down},
        {"percent-encoded key in a URI", {"--database", "postgresql:///orbis?host=" + sockInUri + "&port=5999&pass%77ord=" + secret},
         1, std::string("clerk: start-up fault \"") + down},
        {"neither host nor dbname", {"--database", "user=maria password=" + secret}, 1,
         std::string("clerk: start-up fault \"") + down},
        {"blank in the password", {"--database", "host=" + sock + " dbname=orbis password=" + secret + " " + secret}, 1,
         std::string("clerk: start-up fault \"") + unreadable},
        {"unterminated quote", {"--database", "host=" + sock + " password='" + secret}, 1,
         std::string("clerk: start-up fault \"") + unreadable},
        {"no key", {"--database", "orbis password=" + secret}, 1, std::string("clerk: start-up fault \"") + unreadable},
        {"key in capitals", {"--database", "orbis PASSWORD=" + secret}, 1, std::string("clerk: start-up fault \"") + unreadable},
        {"misspelt key", {"--database", "host=" + sock + " passwrd=" + secret}, 1,
         std::string("clerk: start-up fault \"") + unreadable},
        {"bad percent-encoding in a URI", {"--database", "postgresql://maria:" + secret + "%ZZ@/orbis?host=" + sockInUri}, 1,
         std::string("clerk: start-up fault \"") + unreadable},
        {"unknown URI parameter", {"--database", "postgresql://maria:" + secret + "@/orbis?nosuch=1"}, 1,
         std::string("clerk: start-up fault \"") + unreadable},
        {"split by the shell", {"--database", "host=" + sock, "password=" + secret}, 2,
         "clerk: start-up fault \"Opção inválida na linha de comando: password=***"},
        {"split by the shell, unreadable", {"--database", "host=" + sock, "password='" + secret}, 2,
         "clerk: start-up fault \"Opção inválida na linha de comando: (uma cadeia"},
        {"file, wrong password", {"--database", copy.string(), "--user", "FULANO"}, 1,
         "clerk: start-up fault \"Entrada recusada para o usuário FULANO"},
        {"file", {"--database", copy.string()}, 0, opened},
    };
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    std::unique_ptr<PostgresEngine> engine;
    if (pg && *pg) {
        engine = std::make_unique<PostgresEngine>(pg);
        const std::string server = engine->serverName();
        cases.push_back({"server, password in the string", {"--database", server + " password=" + secret}, 0, opened});
        cases.push_back({"server, password after a line break", {"--database", server + "\npassword=" + secret}, 0, opened});
        cases.push_back({"server, refused", {"--database", server + " password=" + secret, "--user", "FULANO"}, 1,
                         "clerk: start-up fault \"O servidor de banco de dados recusou a conexão."});
        cases.push_back({"server, no such database", {"--database", server + " password=" + secret + " dbname=orbis_no_such_db"},
                         1, "clerk: start-up fault \"O servidor de banco de dados recusou a conexão."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = host(c.args, {"ORBIS_PASSWORD=" + given, "PGHOST=" + sock, "PGPORT=5999"});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, c.told)) << r.err;
        EXPECT_FALSE(contains(r.out + r.err, secret)) << "the password was shown:\n" << r.out << r.err;
        EXPECT_FALSE(contains(r.out + r.err, given)) << "ORBIS_PASSWORD was shown:\n" << r.out << r.err;
        if (c.status == 0) {
            EXPECT_TRUE(contains(r.out, "Database: ")) << r.out;
            EXPECT_TRUE(!contains(c.args[1], "password") || contains(r.out, "password=***")) << r.out;
        }
        expectCleanEnd(r);
    }
    std::filesystem::remove_all(nowhere);
}
