// DBSync: the handover of the host's connection and parameters, and the language.

#include "module_fixture.h"

#include "db/query.h"

#include <gtest/gtest.h>

using testsupport::ModuleFixture;

TEST(Handover, RowsBecomeTheParameterListInOrderAndAreConsumed)
{
    ModuleFixture f;
    f.writeRows({{"*BDE*LANGUAGE", "2", 2},
                 {"*BDE*SERVER NAME", "servidor", 1},
                 {"*BDE*DEFAULT*BDE*COMPANY", "3", 3},   // a marker in the middle goes too
                 {"*BDE*OBS", "linha 1\r\nlinha 2", 4},  // a value with a line break
                 {"OUTRA", "fica", 5},                   // not a handover row: left alone
                 {"x*BDE*", "fica", 6}});
    f.sync();
    const auto& params = f.dm().Database1.params();
    EXPECT_EQ(params, (std::vector<std::string>{"SERVER NAME=servidor", "LANGUAGE=2", "DEFAULTCOMPANY=3",
                                                "OBS=linha 1", "linha 2"}));
    EXPECT_EQ(f.dm().siLangDispatcher_Main->activeLanguage(), 2);
    EXPECT_EQ(f.dm().Database1.state(), db::Database::State::Attached);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM ORBIS__ORBIS_SESSION WHERE NAME LIKE '*BDE*%'"), 0);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM ORBIS__ORBIS_SESSION"), 2);
}

TEST(Handover, ParameterListTextEndsEveryLineInCrLf)
{
    ModuleFixture f;
    f.writeRows({{"*BDE*A", "1", 1}, {"*BDE*B", "", 2}});
    f.dm().Database1.attach(f.host.get());
    std::string text;
    LeParametrosSessao(text);
    EXPECT_EQ(text, "A=1\r\nB=\r\n");
    LeParametrosSessao(text);
    EXPECT_EQ(text, "") << "no rows left: empty text";
}

TEST(Handover, LanguageParameter)
{
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, std::string, int>> rows;
        int expected;
    };
    const Case cases[] = {
        {"missing", {}, 1},
        {"empty", {{"*BDE*LANGUAGE", "", 1}}, 1},
        {"not a number", {{"*BDE*LANGUAGE", "abc", 1}}, 1},
        {"not a whole number", {{"*BDE*LANGUAGE", "2.5", 1}}, 1},
        {"spanish", {{"*BDE*LANGUAGE", "2", 1}}, 2},
        {"english", {{"*BDE*LANGUAGE", "3", 1}}, 3},
        // Stored as given; the screens' translators accept only 1 to 3.
        {"out of range", {{"*BDE*LANGUAGE", "7", 1}}, 7},
    };
    ModuleFixture f;
    for (const auto& c : cases) {
        f.dm().siLangDispatcher_Main->setActiveLanguage(3);
        f.writeRows(c.rows);
        f.sync();
        EXPECT_EQ(f.dm().siLangDispatcher_Main->activeLanguage(), c.expected) << c.name;
        EXPECT_TRUE(f.dm().Database1.connected()) << c.name;
    }
}

TEST(Handover, SecondSyncWithoutNewRowsEmptiesTheListAndFallsBackToPortuguese)
{
    ModuleFixture f;
    f.writeRows({{"*BDE*LANGUAGE", "3", 1}});
    f.sync();
    ASSERT_EQ(f.dm().siLangDispatcher_Main->activeLanguage(), 3);
    f.sync();
    EXPECT_TRUE(f.dm().Database1.params().empty());
    EXPECT_EQ(f.dm().siLangDispatcher_Main->activeLanguage(), 1);
    // Still attached and working.
    db::Query q("Data_Base");
    q.setSqlText("SELECT DUMMY FROM DUAL");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "X");
}

TEST(Handover, ForeignHandleIsRefusedAndNothingIsConsumed)
{
    ModuleFixture f;
    f.writeRows({{"*BDE*LANGUAGE", "2", 1}});
    f.dm().siLangDispatcher_Main->setActiveLanguage(3);
    int bogus = 0;
    EXPECT_THROW(shell::dbSync(&bogus), db::UsageError);
    EXPECT_EQ(f.dm().Database1.state(), db::Database::State::Closed);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM ORBIS__ORBIS_SESSION"), 1);
    EXPECT_EQ(f.dm().siLangDispatcher_Main->activeLanguage(), 3);
}

TEST(Handover, SyncClosesTheModulesDatasets)
{
    ModuleFixture f;
    f.sync();
    db::Query q("Data_Base");
    q.setSqlText("SELECT * FROM ORBIS_FIS.EMPRESA");
    q.open();
    f.sync();
    EXPECT_FALSE(q.active()) << "a second DBSync closes the screens' datasets and leaves them closed";
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM DUAL"), 1) << "the host's connection stays open";
}

TEST(OwnConnection, AfterConnectSetsRoleNlsAndDefaultCompany)
{
    ModuleFixture f;
    auto& d = f.dm().Database1;
    d.close();
    const auto settings = testsupport::tempDir() / "orbis.ini";
    {
        std::FILE* fp = std::fopen(settings.c_str(), "w");
        std::fprintf(fp, "[connection]\nserver_name=%s\nuser_name=ADMIN\n[role]\npassword=%s\n", f.demo.path().c_str(),
                     testsupport::DemoDb::rolePassword().c_str());
        std::fclose(fp);
    }
    qputenv("ORBIS_SETTINGS", QByteArray(settings.c_str()));
    struct Case {
        const char* company;
        std::int64_t expected;
    };
    for (const Case c : {Case{"4", 4}, Case{"", 1}, Case{"abc", 1}}) {
        std::vector<std::string> params = {"SERVER NAME=" + f.demo.path(), "USER NAME=ADMIN"};
        if (*c.company) params.push_back(std::string("DEFAULT COMPANY=") + c.company);
        d.setParams(params);
        db::Query q("Data_Base");
        q.setSqlText("select ORBIS.PKG_ORBIS.Get_Empresa EMPRESA from dual");
        q.open();
        EXPECT_EQ(d.state(), db::Database::State::OwnConnection);
        EXPECT_EQ(q.field(0).asInteger(), c.expected) << c.company;
        d.close();
    }

    // A wrong role password reaches whoever opened the first query; the connection stays.
    {
        std::FILE* fp = std::fopen(settings.c_str(), "w");
        std::fprintf(fp, "[role]\npassword=WRONG\n");
        std::fclose(fp);
    }
    d.setParams({"SERVER NAME=" + f.demo.path(), "USER NAME=ADMIN"});
    db::Query q("Data_Base");
    q.setSqlText("SELECT DUMMY FROM DUAL");
    EXPECT_THROW(q.open(), db::DatabaseError);
    EXPECT_EQ(d.state(), db::Database::State::OwnConnection);
    d.close();
    qunsetenv("ORBIS_SETTINGS");
}
