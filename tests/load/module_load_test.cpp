// Loads the built module the way the host does: at run time, into a process that has no
// application object of its own, with the host's connection handed over.

#include "modal_driver.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

#include <QCoreApplication>
#include <QVariant>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// 0, or 1 when an error escaped the export (and was shown).
using DBSyncFn = int (*)(void*, void*);
using LibExitFn = int (*)();

// Runs this test binary again with one test and some environment, returning its stderr and
// exit status; the child starts clean, which a library load/unload test needs.
std::pair<std::string, int> runChild(const std::string& test, const std::vector<std::string>& env,
                                     const std::vector<std::string>& unset = {})
{
    int err[2];
    if (pipe(err) != 0) return {"pipe failed", -1};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        for (const auto& u : unset) unsetenv(u.c_str());
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        const std::string filter = "--gtest_filter=" + test;
        execl("/proc/self/exe", "module_load_tests", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string out;
    char buf[512];
    for (ssize_t r; (r = read(err[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(r));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

bool isChild() { return std::getenv("ORBIS_LOAD_CHILD") != nullptr; }

} // namespace

TEST(ModuleLoad, OnlyTheExportsAreVisible)
{
    if (isChild()) GTEST_SKIP();
    const std::string cmd = std::string("nm -D --defined-only ") + ORBIS_MODULE_PATH + " | awk '{print $3}' | LC_ALL=C sort";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string names;
    char line[256];
    while (fgets(line, sizeof line, p)) names += line;
    pclose(p);
    EXPECT_EQ(names, "DBSync\nLibExit\nex_parametros_nota_entrada\n");
}

TEST(ModuleLoad, LoadSyncReleaseUnload)
{
    testsupport::DemoDb demo;
    auto host = demo.connect();
    host->execute("INSERT INTO ORBIS__ORBIS_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*LANGUAGE', '3', 1)", {});
    host->execute("INSERT INTO ORBIS__ORBIS_SESSION (NAME, C_VALUE, N_VALUE) VALUES ('*BDE*USER NAME', 'ADMIN', 2)", {});

    ASSERT_EQ(QCoreApplication::instance(), nullptr) << "this process plays a host without an application object";
    void* lib = dlopen(ORBIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    auto libExit = reinterpret_cast<LibExitFn>(dlsym(lib, "LibExit"));
    ASSERT_TRUE(dbSync && libExit);
    ASSERT_NE(QCoreApplication::instance(), nullptr) << "the module made a hidden application object of its own";

    EXPECT_EQ(dbSync(nullptr, host.get()), 0);
    auto rows = host->query("SELECT COUNT(*) FROM ORBIS__ORBIS_SESSION", {});
    std::vector<db::Value> row;
    ASSERT_TRUE(rows->fetch(row));
    EXPECT_EQ(row[0].asInt(), 0) << "the handover rows are consumed";
    rows.reset();
    QObject* dispatcher = QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("siLangDispatcher_Main"));
    ASSERT_NE(dispatcher, nullptr);
    EXPECT_EQ(dispatcher->property("activeLanguage").toInt(), 3);

    // A foreign handle is refused: the error window says so, and the host gets a status, never
    // an exception it could not catch.
    {
        testsupport::ModalDriver clerk(15000);
        QString shown;
        clerk.whenNamed(QStringLiteral("F_Erro"), [&](QWidget* w) {
            if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) shown = memo->toPlainText();
            if (auto* ok = w->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) ok->click();
        });
        int bogus = 0;
        int status = 0;
        EXPECT_NO_THROW(status = dbSync(nullptr, &bogus));
        EXPECT_EQ(status, 1);
        EXPECT_EQ(clerk.pending(), 0u) << "the error window was shown";
        EXPECT_FALSE(shown.isEmpty());
    }

    EXPECT_EQ(libExit(), 0);
    EXPECT_EQ(libExit(), 0); // a second call releases nothing and does not fail
    EXPECT_EQ(QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("siLangDispatcher_Main")), nullptr);
    EXPECT_EQ(dlclose(lib), 0);
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "the module's own application object went with it";

    // The host's connection is still the host's.
    auto again = host->query("SELECT COUNT(*) FROM DUAL", {});
    ASSERT_TRUE(again->fetch(row));
}

TEST(ModuleLoad, ChildUnloadsWithoutLibExit)
{
    if (!isChild()) GTEST_SKIP();
    void* lib = dlopen(ORBIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    dlclose(lib);
}

TEST(ModuleLoad, UnloadWithoutLibExitIsReported)
{
    if (isChild()) GTEST_SKIP();
    const auto [err, status] = runChild("ModuleLoad.ChildUnloadsWithoutLibExit", {"ORBIS_LOAD_CHILD=1"});
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("Need call dxFinalize before free library!"), std::string::npos) << err;
}

TEST(ModuleLoad, ChildWithoutDisplay)
{
    if (!isChild()) GTEST_SKIP();
    void* lib = dlopen(ORBIS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
    // Nowhere to show a window: the reason goes to the standard error.
    if (dbSync(nullptr, nullptr) == 0) ADD_FAILURE() << "DBSync worked without any display";
    dlclose(lib);
}

TEST(ModuleLoad, NoDisplayNoPlatformIsRefusedClearly)
{
    if (isChild()) GTEST_SKIP();
    const auto [err, status] = runChild("ModuleLoad.ChildWithoutDisplay", {"ORBIS_LOAD_CHILD=1"},
                                        {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("orbis: Nenhuma tela disponível"), std::string::npos) << err;
}
