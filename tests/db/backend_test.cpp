// The engines as objects: each registered backend answers for its engine (which server names
// are its, what it can do, how the module's statements are written for it), and an engine
// nobody registered, or one registered without a translation, is refused with a message that
// names it rather than being handed another engine's rules.

#include "engines.h"

#include "db/admin.h"
#include "db/backend.h"
#include "db/dialect.h"
#include "db/error.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

bool registered(const std::string& name, db::Dialect dialect)
{
    for (const db::Backend* b : db::backends())
        if (b->name() == name && b->dialect() == dialect) return true;
    return false;
}

// Runs one statement of the engine's own SQL; false when the engine refuses it.
bool engineRuns(db::Connection& c, const std::string& sql)
{
    try {
        std::vector<db::Value> row;
        c.query(sql, {})->fetch(row);
        return true;
    } catch (const db::DatabaseError&) {
        return false;
    }
}

} // namespace

TEST(Backends, BothEnginesAreRegisteredAndTellTheirServerNamesApart)
{
    EXPECT_TRUE(registered("SQLite", db::Dialect::Sqlite));
    EXPECT_TRUE(registered("PostgreSQL", db::Dialect::Postgres));
    const db::Backend& embedded = db::backendFor(db::Dialect::Sqlite);
    const db::Backend& server = db::backendFor(db::Dialect::Postgres);
    struct Case {
        const char* serverName;
        bool forServer;
    } const cases[] = {
        {"/var/lib/orbis/orbis.db", false},
        {"orbis.db", false},
        {"host=/tmp dbname=orbis", true},
        {"postgresql://clerk@db.example/orbis", true},
        {"orbis password=x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverName);
        EXPECT_EQ(server.accepts(c.serverName), c.forServer);
        EXPECT_EQ(embedded.accepts(c.serverName), !c.forServer);
    }
}

// What each backend claims is what its engine does with the same statements.
TEST(Backends, CapabilitiesAreWhatTheEngineDoes)
{
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        db::Connection& c = engine->admin();
        const db::Backend& backend = db::backendOf(c);
        EXPECT_EQ(backend.dialect(), c.dialect());
        c.execute("CREATE TEMP TABLE backend_probe (x INTEGER)", {});
        c.execute("INSERT INTO backend_probe (x) VALUES (1)", {});

        EXPECT_EQ(engineRuns(c, "SELECT rowid FROM backend_probe"), backend.hasFeature(db::Feature::Rowid));

        c.begin();
        EXPECT_EQ(engineRuns(c, "SELECT x FROM backend_probe FOR UPDATE"), backend.hasFeature(db::Feature::RowLocks));
        bool schemaMade = true;
        try {
            c.execute("CREATE SCHEMA backend_probe_schema", {});
        } catch (const db::DatabaseError&) {
            schemaMade = false;
        }
        EXPECT_EQ(schemaMade, backend.hasFeature(db::Feature::Schemas));
        c.rollback();

        // The translation follows: the module's ROWID reaches the engine only where it has one.
        bool rowidTranslated = true;
        try {
            db::sql::translate("SELECT T.ROWID FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS T", c.dialect());
        } catch (const db::DatabaseError&) {
            rowidTranslated = false;
        }
        EXPECT_EQ(rowidTranslated, backend.hasFeature(db::Feature::Rowid));
    }
}

namespace {

// An engine this library does not know: a value past the enumeration's, a server name of its
// own, and nobody has written the translation of the module's statements for it.
constexpr auto kThirdEngine = static_cast<db::Dialect>(3);

class ThirdBackend final : public db::Backend {
public:
    std::string name() const override { return "Terceiro"; }
    db::Dialect dialect() const override { return kThirdEngine; }
    bool hasFeature(db::Feature) const override { return false; }
    bool accepts(const std::string& serverName) const override { return serverName.rfind("terceiro:", 0) == 0; }
    std::unique_ptr<db::Connection> open(const db::ConnectParams&) const override
    {
        throw db::DatabaseError(db::ErrorCategory::Generic, "the third engine was asked to connect");
    }
    const db::sql::TranslationPolicy* translation() const override { return nullptr; }
};

std::string usageMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const db::UsageError& e) {
        return e.what();
    }
    ADD_FAILURE() << "not refused";
    return {};
}

} // namespace

TEST(Backends, AnEngineWithoutABackendOrATranslationIsRefusedByName)
{
    EXPECT_NE(usageMessage([] { db::backendFor(kThirdEngine); }).find("No database backend is registered for engine"),
              std::string::npos);
    EXPECT_NE(usageMessage([] { db::sql::translate("SELECT 1 FROM DUAL", kThirdEngine); })
                  .find("No database backend is registered for engine"),
              std::string::npos);

    static const ThirdBackend third;
    db::registerBackend(third);
    EXPECT_EQ(&db::backendFor(kThirdEngine), &third);
    // Its server names reach its own factory, not the embedded engine's file opener.
    db::ConnectParams p;
    p.serverName = "terceiro:orbis";
    try {
        db::openConnection(p);
        ADD_FAILURE() << "opened";
    } catch (const db::DatabaseError& e) {
        EXPECT_STREQ(e.what(), "the third engine was asked to connect");
    }
    // Never PostgreSQL's rules for want of its own.
    EXPECT_NE(usageMessage([] { db::sql::translate("SELECT 1 FROM DUAL", kThirdEngine); })
                  .find("no translation for Terceiro"),
              std::string::npos);
    EXPECT_NE(usageMessage([] { db::admin::openForAdministration("terceiro:orbis", db::admin::AdminOpen::Create); })
                  .find("cannot be created nor administered on Terceiro"),
              std::string::npos);
    // One backend per engine: a second one for the embedded engine does not replace it.
    struct SecondEmbedded final : db::Backend {
        std::string name() const override { return "SQLite bis"; }
        db::Dialect dialect() const override { return db::Dialect::Sqlite; }
        bool hasFeature(db::Feature) const override { return false; }
        bool accepts(const std::string&) const override { return true; }
        std::unique_ptr<db::Connection> open(const db::ConnectParams&) const override { return nullptr; }
        const db::sql::TranslationPolicy* translation() const override { return nullptr; }
    };
    static const SecondEmbedded second;
    EXPECT_NE(usageMessage([] { db::registerBackend(second); }).find("is registered already"), std::string::npos);
    EXPECT_EQ(db::backendFor(db::Dialect::Sqlite).name(), "SQLite");
}
