// Where the translator puts one token in place of another (a parameter, a name, a keyword, an
// operator), the engine must still read two tokens where Oracle reads two. "WHERE:p" became
// "WHERE$1" on PostgreSQL, a table alias there: the condition vanished and a DELETE took every
// row, where the embedded engine took none. Each statement runs on both engines over the same
// rows; both must touch the rows Oracle would and leave the same rows behind.

#include "engines.h"

#include "db/dialect.h"
#include "db/error.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::oracleExec;
using testsupport::oracleRows;

struct Case {
    const char* what;
    std::string sql;
    std::map<std::string, db::Value> params; // by name, upper case
    std::int64_t touched;
    std::string left; // the ids left, then '|' and their names, in id order
};

std::vector<Case> cases()
{
    const std::string t = "ORBIS_MAT.T_LIMITE";
    return {
        {"parameter right after WHERE", "DELETE FROM " + t + " WHERE:P=ID", {{"P", db::Value(2)}}, 1, "1,3|a,c"},
        {"parameter right after WHERE, first", "DELETE FROM " + t + " WHERE:P IS NULL", {{"P", db::Value(2)}}, 0,
         "1,2,3|a,b,c"},
        {"parameter right after OR and AND",
         "DELETE FROM " + t + " WHERE ID=:A OR:B=ID AND:C=1", {{"A", db::Value(1)}, {"B", db::Value(3)}, {"C", db::Value(0)}},
         1, "2,3|b,c"},
        {"parameter right after SET's keyword", "UPDATE " + t + " SET NOME=:N WHERE:P=ID",
         {{"N", db::Value("x")}, {"P", db::Value(3)}}, 1, "1,2,3|a,b,x"},
        {"quoted name right before a keyword", "DELETE FROM " + t + " WHERE\"ID\"=:P", {{"P", db::Value(1)}}, 1,
         "2,3|b,c"},
        {"quoted name right after WHERE", "UPDATE " + t + " SET NOME='y' WHERE\"ID\"IN(2,3)", {}, 2, "1,2,3|a,y,y"},
        {"number right before a keyword", "DELETE FROM " + t + " WHERE ID=1OR ID=:P", {{"P", db::Value(2)}}, 2, "3|c"},
        {"empty text (null) right before a keyword", "DELETE FROM " + t + " WHERE NOME=''OR ID=:P",
         {{"P", db::Value(3)}}, 1, "1,2|a,b"},
        {"operator right before a sign", "DELETE FROM " + t + " WHERE ID!=-:P", {{"P", db::Value(-2)}}, 2, "2|b"},
        {"subtraction right before a sign", "DELETE FROM " + t + " WHERE ID-+:P=0", {{"P", db::Value(1)}}, 1,
         "2,3|b,c"},
        {"parameter in a parenthesised list", "DELETE FROM " + t + " WHERE ID IN(:P,:Q)",
         {{"P", db::Value(1)}, {"Q", db::Value(3)}}, 2, "2|b"},
    };
}

std::string left(db::Connection& c)
{
    std::string ids, names;
    for (const auto& r : oracleRows(c, "SELECT ID, NOME FROM ORBIS_MAT.T_LIMITE ORDER BY ID")) {
        ids += (ids.empty() ? "" : ",") + std::to_string(r[0].asInt());
        names += (names.empty() ? "" : ",") + r[1].asString();
    }
    return ids + "|" + names;
}

} // namespace

TEST(TokenBoundary, EveryEngineTouchesTheRowsOracleWould)
{
    const auto table = cases();
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        db::Connection& a = engine->admin();
        if (a.dialect() == db::Dialect::Postgres)
            a.execute("CREATE TABLE orbis_mat.t_limite (id numeric(10), nome varchar(40))", {});
        else
            oracleExec(a, "CREATE TABLE ORBIS_MAT.T_LIMITE (ID NUMBER(10), NOME VARCHAR2(40))");
        for (const Case& c : table) {
            SCOPED_TRACE(c.what);
            oracleExec(a, "DELETE FROM ORBIS_MAT.T_LIMITE");
            oracleExec(a, "INSERT INTO ORBIS_MAT.T_LIMITE VALUES (1, 'a')");
            oracleExec(a, "INSERT INTO ORBIS_MAT.T_LIMITE VALUES (2, 'b')");
            oracleExec(a, "INSERT INTO ORBIS_MAT.T_LIMITE VALUES (3, 'c')");
            try {
                const auto statements = db::sql::translate(c.sql, a.dialect());
                ASSERT_EQ(statements.size(), 1u);
                std::vector<db::Value> values;
                for (const std::string& name : statements[0].params) {
                    const auto v = c.params.find(name);
                    ASSERT_NE(v, c.params.end()) << name;
                    values.push_back(v->second);
                }
                EXPECT_EQ(a.execute(statements[0].sql, values), c.touched) << statements[0].sql;
            } catch (const db::DatabaseError& e) {
                ADD_FAILURE() << e.what() << "\n" << c.sql;
            }
            EXPECT_EQ(left(a), c.left) << c.sql;
        }
    }
}
