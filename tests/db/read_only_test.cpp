// A session on a database that may only be read: on the embedded engine a file (or folder)
// marked read-only, on the server a read-only session. Every change is refused as such, by
// category, and what a session needs to work (its handover rows, the values of a sequence)
// still works on the file, which stays as it was.

#include "engines.h"

#include "db/dialect.h"
#include "db/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace testsupport;

namespace {

void run(db::Connection& c, const std::string& oracleText)
{
    for (const auto& st : db::sql::translate(oracleText, c.dialect())) c.execute(st.sql, {});
}

std::string bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kChanges[] = {
    "update orbis_mat.nota_entrada_parametros set prazo = 'A' where codigo_empresa = 2",
    "delete from orbis_mat.nota_entrada_parametros where codigo_empresa = 2",
    "insert into orbis_mat.nota_entrada_parametros (id_nota_entrada_parametros, codigo_empresa) values (99, 5)",
};

void expectChangesRefused(db::Connection& c)
{
    for (const char* change : kChanges) {
        SCOPED_TRACE(change);
        try {
            run(c, change);
            ADD_FAILURE() << "the change went through";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.category(), db::ErrorCategory::ReadOnly) << e.what() << " [" << e.engineCode() << "]";
        }
    }
}

} // namespace

TEST(ReadOnlySession, AReadOnlyFileRefusesEveryChangeAndStillServesItsSession)
{
    DemoDb demo;
    const auto dir = tempDir();
    const auto file = dir / "copy.db", seq = dir / "copy.db.seq";
    std::filesystem::copy_file(demo.path(), file);
    std::filesystem::copy_file(demo.path() + ".seq", seq);
    using std::filesystem::perms;
    std::filesystem::permissions(file, perms::owner_read | perms::group_read | perms::others_read);
    const std::string fileBytes = bytesOf(file), seqBytes = bytesOf(seq);
    {
        db::ConnectParams p;
        p.serverName = file.string();
        p.userName = "ADMIN";
        auto c = db::openConnection(p);
        expectChangesRefused(*c);
        EXPECT_EQ(oracleRows(*c, "select count(*) from orbis_mat.nota_entrada_parametros")[0][0].asInt(), 4);

        // The session's own rows go and come as on any file.
        run(*c, "insert into orbis.orbis_session (name, c_value, n_value) values ('*BDE*LANGUAGE', '2', 1)");
        EXPECT_EQ(oracleRows(*c, "select c_value from orbis.orbis_session")[0][0].asString(), "2");
        run(*c, "delete orbis.orbis_session where name like '*BDE*%'");
        EXPECT_EQ(oracleRows(*c, "select count(*) from orbis.orbis_session")[0][0].asInt(), 0);

        // A sequence goes on from where the file stands, one value after the other.
        const auto next = [&] {
            return oracleRows(*c, "select orbis_mat.sq_nota_entrada_parametros.nextval from dual")[0][0].asInt();
        };
        const std::int64_t first = next();
        EXPECT_GT(first, 4) << "after the demo rows' keys";
        EXPECT_EQ(next(), first + 1);
    }
    EXPECT_EQ(bytesOf(file), fileBytes) << "the database file was changed";
    EXPECT_EQ(bytesOf(seq), seqBytes) << "the sequence file was changed";
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
    std::filesystem::remove_all(dir);
}

TEST(ReadOnlySession, AReadOnlyServerSessionRefusesEveryChangeAsSuch)
{
    const char* pg = std::getenv("ORBIS_PG_CONNINFO");
    if (!pg || !*pg) GTEST_SKIP() << "ORBIS_PG_CONNINFO is not set: no PostgreSQL server in this run";
    PostgresEngine engine(pg);
    auto c = engine.connect();
    c->execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", {});
    expectChangesRefused(*c);
}
