// The server objects of the PostgreSQL database, reached the way the module reaches them:
// Oracle text through the translator.

#include "pg_test_support.h"
#include "unique_key_messages.h"

#include "db/database.h"
#include "db/error.h"
#include "db/query.h"

using db::ErrorCategory;
using db::Value;
using pgtest::all;
using pgtest::one;
using pgtest::oracle;

namespace {

using PgServerObjectsTest = pgtest::PgDatabase;

Value oracleValue(db::Connection& c, const std::string& text, const std::vector<Value>& params = {})
{
    const auto st = oracle(text);
    return one(c, st.sql, params);
}

TEST_F(PgServerObjectsTest, OracleBuiltInsGiveWhatOracleGives)
{
    struct Case {
        const char* expr;
        const char* expected; // nullptr: null
    };
    const Case cases[] = {
        {"SUBSTR('abcdef', 2, 3)", "bcd"},
        {"SUBSTR('abcdef', 0, 2)", "ab"},
        {"SUBSTR('abcdef', -3, 2)", "de"},
        {"SUBSTR('abcdef', -9)", nullptr},
        {"SUBSTR('abcdef', 4)", "def"},
        {"SUBSTR('abc', 2, 0)", nullptr},
        {"SUBSTR('abc', 5)", nullptr},
        {"INSTR('abcabc', 'b')", "2"},
        {"INSTR('abcabc', 'b', 1, 2)", "5"},
        {"INSTR('abcabc', 'b', -1)", "5"},
        {"INSTR('abcabc', 'b', -3)", "2"},
        {"INSTR('abc', 'z')", "0"},
        {"TO_CHAR(5, '09')", " 05"},
        {"TO_CHAR(0.5)", ".5"},
        {"TO_CHAR(TO_DATE('05/03/2024 14:07:09', 'DD/MM/YYYY HH24:MI:SS'), 'DD-MM-YYYY')", "05-03-2024"},
        {"TO_CHAR(TO_DATE('05/03/2024 14:07:09', 'DD/MM/YYYY HH24:MI:SS'), 'DD/MM/YYYY HH24:MI:SS')",
         "05/03/2024 14:07:09"},
        {"TO_DATE('05/03/2024', 'DD/MM/YYYY')", "2024-03-05 00:00:00"},
        {"TRUNC(TO_DATE('05/03/2024 14:07', 'DD/MM/YYYY HH24:MI'))", "2024-03-05 00:00:00"},
        {"TRUNC(TO_DATE('05/03/2024 14:07', 'DD/MM/YYYY HH24:MI'), 'MM')", "2024-03-01 00:00:00"},
        {"TRUNC(12.789, 1)", "12.7"},
        {"TRUNC(-12.789)", "-12"},
        {"'a' || NULL || 'b'", "ab"},
        {"NULL || ''", nullptr},
        {"NVL(NULL, 'x')", "x"},
    };
    for (const Case& k : cases) {
        const std::string text = std::string("SELECT ") + k.expr + " X FROM DUAL";
        SCOPED_TRACE(text);
        try {
            const Value v = oracleValue(*owner, text);
            if (k.expected) EXPECT_EQ(v.asString(), k.expected);
            else EXPECT_TRUE(v.isNull()) << v.asString();
        } catch (const db::DatabaseError& e) {
            ADD_FAILURE() << e.what() << "\n" << e.statement();
        }
    }
}

TEST_F(PgServerObjectsTest, RightsAndVisibleCompaniesFollowTheSessionUser)
{
    const std::string rights = "SELECT NVL(orbis.pkg_orbis.get_NO_INSERT,0) NO_INSERT, NVL(orbis.pkg_orbis.get_NO_UPDATE,0)"
                               " NO_UPDATE, NVL(orbis.pkg_orbis.get_NO_DELETE,0) NO_DELETE from DUAL";
    // The parameters screen's own statement.
    const std::string list = "SELECT * FROM (\r\nSELECT p.*,\r\ne.razao_social\r\nFROM orbis_mat.nota_entrada_parametros P,\r\n"
                             "orbis_fis.empresa E\r\nWHERE P.codigo_empresa = E.codigo_empresa\r\n"
                             "AND ORBIS.PERMISSAO_EMPRESA(p.codigo_empresa) = 1\r\nORDER BY P.CODIGO_EMPRESA\r\n)\r\n";
    struct Case {
        const char* user; // empty: the database owner, who is no user of the application
        const char* rights;
        const char* companies;
    };
    const Case cases[] = {
        {"ADMIN", "000", "1236"},
        {"CONSULTA", "011", "123"},
        {"", "111", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("user ") + k.user);
        auto c = connect(k.user);
        std::string got;
        const auto flags = all(*c, oracle(rights).sql);
        for (const Value& v : flags.at(0)) got += v.asString();
        EXPECT_EQ(got, k.rights);
        auto cur = c->query(oracle(list).sql, {});
        EXPECT_EQ(cur->columns().at(0).name, "ID_NOTA_ENTRADA_PARAMETROS");
        EXPECT_EQ(cur->columns().back().name, "RAZAO_SOCIAL");
        got.clear();
        for (const auto& row : pgtest::readAll(*cur)) got += row[1].asString();
        EXPECT_EQ(got, k.companies);
    }
    // The users' own table is the server functions' business only.
    auto consulta = connect("CONSULTA");
    try {
        consulta->query("SELECT * FROM orbis.usuario", {});
        ADD_FAILURE() << "a user read the users' table";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.category(), ErrorCategory::Permission) << e.what();
    }
}

TEST_F(PgServerObjectsTest, CurrentCompanyBelongsToTheSession)
{
    auto a = connect("ADMIN");
    auto b = connect("ADMIN");
    const auto set = db::sql::translate("BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;", db::Dialect::Postgres);
    ASSERT_EQ(set.size(), 1u);
    a->execute(set[0].sql, {Value(2.0)});
    const std::string get = "select ORBIS.PKG_ORBIS.Get_Empresa EMPRESA from dual";
    EXPECT_EQ(oracleValue(*a, get), Value(2.0));
    EXPECT_TRUE(oracleValue(*b, get).isNull());

    a->execute(set[0].sql, {Value(1.0)});
    const Value logo = oracleValue(*a, "SELECT LOGOTIPO FROM ORBIS_FIS.EMPRESA\r\n WHERE CODIGO_EMPRESA = ORBIS.PKG_ORBIS.GET_EMPRESA");
    ASSERT_EQ(logo.kind(), Value::Kind::Blob);
    EXPECT_EQ(logo.asString().substr(0, 2), "BM");

    EXPECT_EQ(oracleValue(*a, "SELECT ATIVA_NOTA_ENTRADA_UNIFICADA FROM ORBIS.CONFIG_ORBIS"), Value(1.0));
    EXPECT_EQ(oracleValue(*a, "select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA WHERE Codigo_Empresa=:empresa", {Value(2.0)}),
              Value("Indústria de Açúcar Três Corações S.A."));
}

TEST_F(PgServerObjectsTest, RoleIsEnabledOnlyWithItsPassword)
{
    auto c = connect("ADMIN");
    const std::string wrong = "WRONG" + rolePassword.substr(5);
    try {
        for (const auto& st : db::sql::translate("SET ROLE ORBIS_USER IDENTIFIED BY " + wrong, db::Dialect::Postgres))
            c->execute(st.sql, st.values);
        ADD_FAILURE() << "a wrong role password was accepted";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.category(), ErrorCategory::Permission) << e.what();
        EXPECT_EQ(e.statement().find(wrong), std::string::npos) << e.statement();
        EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
    }
    EXPECT_EQ(one(*c, "SELECT current_user::text"), Value("admin"));

    for (const auto& st : db::sql::translate("SET ROLE ORBIS_USER IDENTIFIED BY " + rolePassword, db::Dialect::Postgres))
        c->execute(st.sql, st.values);
    EXPECT_EQ(one(*c, "SELECT current_user::text"), Value("orbis_user"));

    // What is stored is a salted hash: the same password twice gives two different texts.
    const Value first = one(*owner, "SELECT senha_hash FROM orbis.role_senha WHERE role_name = 'orbis_user'");
    db::pgadmin::setRolePassword(*owner, "ORBIS_USER", rolePassword);
    const Value second = one(*owner, "SELECT senha_hash FROM orbis.role_senha WHERE role_name = 'orbis_user'");
    EXPECT_EQ(first.asString().find(rolePassword), std::string::npos);
    EXPECT_NE(first, second);
}

// The same through a query on a Database, as the module sets its role.
TEST_F(PgServerObjectsTest, AFailedSetRoleThroughAQueryShowsNoPassword)
{
    auto c = connect("ADMIN");
    db::Database database("Data_Base");
    database.attach(c.get());
    auto exec = [](const std::string& text) {
        db::Query q("Data_Base");
        q.setSqlText(text);
        q.execSql();
    };
    for (const std::string& wrong : {"WRONG" + rolePassword.substr(5), std::string("p@ss'w0rd!")}) {
        SCOPED_TRACE(wrong);
        try {
            exec("SET ROLE ORBIS_USER IDENTIFIED BY " + wrong);
            ADD_FAILURE() << "a wrong role password was accepted";
        } catch (const db::DatabaseError& e) {
            EXPECT_EQ(e.category(), ErrorCategory::Permission) << e.what();
            EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
            EXPECT_EQ(e.statement().find(wrong), std::string::npos) << e.statement();
            EXPECT_EQ(e.statement().find("w0rd"), std::string::npos) << e.statement();
        }
    }
    EXPECT_EQ(one(*c, "SELECT current_user::text"), Value("admin"));
    exec("SET ROLE ORBIS_USER IDENTIFIED BY " + rolePassword);
    EXPECT_EQ(one(*c, "SELECT current_user::text"), Value("orbis_user"));
    database.close();
}

TEST_F(PgServerObjectsTest, UserMessagesForTheErrorsTheServerReports)
{
    auto& c = *owner;
    struct Case {
        const char* statement; // Oracle text that fails, or nullptr to pass `text` as it is
        const char* text;
        const char* messageStart;
    };
    const Case cases[] = {
        {"INSERT INTO ORBIS_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'X')", nullptr, "Já existe um registro"},
        {"INSERT INTO ORBIS_MAT.NOTA_ENTRADA_PARAMETROS (ID_NOTA_ENTRADA_PARAMETROS, CODIGO_EMPRESA) VALUES (99, 77)",
         nullptr, "O valor informado não existe"},
        {"DELETE ORBIS_FIS.EMPRESA WHERE CODIGO_EMPRESA = 1", nullptr, "O registro não pode ser excluído"},
        {"INSERT INTO ORBIS_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (50)", nullptr, "O campo RAZAO_SOCIAL é de preenchimento obrigatório."},
        {"UPDATE ORBIS_MAT.NOTA_ENTRADA_PARAMETROS SET PRAZO = 'X'", nullptr, "Um dos valores informados não é permitido"},
        {"UPDATE ORBIS_MAT.NOTA_ENTRADA_PARAMETROS SET PRAZO = 'II'", nullptr, "Um dos valores informados é maior"},
        {nullptr, "O registro foi alterado ou excluído por outro usuário.", "O registro foi alterado ou excluído por outro usuário."},
        {nullptr, "server closed the connection unexpectedly", "A conexão com o banco de dados foi perdida."},
        {nullptr, "something odd\nmore", "Ocorreu um erro no banco de dados:\nsomething odd"},
    };
    const std::string ask = "select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual";
    for (const Case& k : cases) {
        std::string text = k.text ? k.text : "";
        if (k.statement) {
            SCOPED_TRACE(k.statement);
            try {
                for (const auto& st : db::sql::translate(k.statement, db::Dialect::Postgres)) c.execute(st.sql, {});
                ADD_FAILURE() << "no error";
                continue;
            } catch (const db::DatabaseError& e) {
                text = e.what();
            }
        }
        SCOPED_TRACE(text);
        const std::string message = oracleValue(c, ask, {Value(text)}).asString();
        EXPECT_EQ(message.substr(0, std::string(k.messageStart).size()), k.messageStart) << message;
    }
}

TEST_F(PgServerObjectsTest, SecondParametersRowOfACompanyHasItsOwnMessage)
{
    auto& c = *owner;
    auto message = [&](const std::string& text) {
        return oracleValue(c, "select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual", {Value(text)}).asString();
    };
    auto table = uniquekey::cases();
    try {
        for (const auto& st : db::sql::translate(uniquekey::kSecondRowOfCompany1, db::Dialect::Postgres)) c.execute(st.sql, {});
        ADD_FAILURE() << "a second row for company 1 was accepted";
    } catch (const db::DatabaseError& e) {
        table.push_back({e.what(), true});
    }
    uniquekey::expectMessages(table, message, "Já existe um registro com estes dados");
}

TEST_F(PgServerObjectsTest, AccountingInconsistenciesAreTheSessionsOwn)
{
    auto a = connect("ADMIN");
    auto b = connect("ADMIN");
    for (int i = 1; i <= 2; ++i)
        a->execute("SELECT orbis_fis.pkg_inconsistencia_contabil__registra_inconsistencia($1, $2, $3, $4, $5, $6)",
                   {Value(1), Value::dateTime(db::encodeDate(2024, 5, i)), Value("CH" + std::to_string(i)), Value("NFE"),
                    Value("100" + std::to_string(i)), Value("Conta contábil não encontrada")});
    auto run = [](db::Connection& c, const std::string& block) {
        for (const auto& st : db::sql::translate(block, db::Dialect::Postgres)) c.execute(st.sql, {});
    };
    run(*a, "BEGIN  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    const std::string count = "SELECT COUNT(*) N FROM ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO";
    EXPECT_EQ(oracleValue(*a, count).asInt(), 2);
    EXPECT_EQ(oracleValue(*b, count).asInt(), 0);
    run(*b, "BEGIN  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    EXPECT_EQ(oracleValue(*a, count).asInt(), 2) << "another session's clearing leaves these alone";
    run(*a, "BEGIN  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO;END;");
    run(*a, "BEGIN  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;");
    EXPECT_EQ(oracleValue(*a, count).asInt(), 0) << "nothing pending after zera";
}

TEST_F(PgServerObjectsTest, SetupRunsAgainWithoutChangingWhatIsThere)
{
    db::pgadmin::createSchema(*owner);
    db::admin::DemoOptions demo;
    db::pgadmin::fillDemoData(*owner, demo);
    EXPECT_EQ(one(*owner, "SELECT count(*) FROM orbis_fis.empresa").asInt(), 6);
    EXPECT_EQ(one(*owner, "SELECT count(*) FROM orbis_mat.nota_entrada_parametros").asInt(), 4);
    EXPECT_EQ(one(*owner, "SELECT count(*) FROM dual").asInt(), 1);
    EXPECT_EQ(one(*owner, "SELECT nextval('orbis_mat.sq_nota_entrada_parametros')").asInt(), 5);
}

} // namespace

// Whatever a clerk's session runs, the server hides the rows of companies the user may not
// see (CONSULTA does not see company 6); the administrator's connection sees everything.
TEST_F(PgServerObjectsTest, CompanyRowsAreHiddenByTheServerItself)
{
    auto consulta = connect("CONSULTA");
    const std::string contaParametros = "select count(*) from orbis_mat.nota_entrada_parametros";
    EXPECT_EQ(oracleValue(*consulta, contaParametros).asInt(), 3);
    EXPECT_EQ(oracleValue(*owner, contaParametros).asInt(), 4);
    // A probe that reads the hidden company without the list's own condition.
    EXPECT_EQ(oracleValue(*consulta, "select count(*) from orbis_fis.empresa where codigo_empresa = 6").asInt(), 0);
    EXPECT_EQ(oracleValue(*consulta, "select count(*) from dual where exists (select 1 from "
                                     "orbis_mat.nota_entrada_parametros p where p.codigo_empresa = 6)")
                  .asInt(),
              0);
    // Writing it does nothing; creating a row for it is refused with the user's message.
    const auto muda = oracle("update orbis_mat.nota_entrada_parametros set total_nota = 'O' where codigo_empresa = 6");
    EXPECT_EQ(consulta->execute(muda.sql, {}), 0);
    EXPECT_EQ(oracleValue(*owner, "select total_nota from orbis_mat.nota_entrada_parametros where codigo_empresa = 6"),
              Value("I"));
    const auto cria = oracle("insert into orbis_mat.nota_entrada_parametros (id_nota_entrada_parametros, "
                             "codigo_empresa) values (99, 5)");
    auto clerkSemEmpresa5 = connect("CONSULTA");
    owner->execute("DELETE FROM orbis.usuario_empresa WHERE usuario = 'CONSULTA' AND codigo_empresa = 5", {});
    try {
        clerkSemEmpresa5->execute(cria.sql, {});
        ADD_FAILURE() << "a row for a company the user may not see was written";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(oracleValue(*owner, "select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual", {Value(e.what())}),
                  Value("Você não tem permissão para realizar esta operação."));
    }
    EXPECT_EQ(oracleValue(*owner, contaParametros).asInt(), 4);
}
