// The embedded database's server objects: Oracle built-ins, the system's packages, the role
// and the demo data, called as SQL on a real database file.

#include "test_support.h"
#include "unique_key_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace db;
using testsupport::DemoDb;

using testsupport::errorOf;

namespace {

Value scalar(Connection& c, const std::string& sql, const std::vector<Value>& params = {})
{
    auto cur = c.query(sql, params);
    std::vector<Value> row;
    return cur->fetch(row) ? row[0] : Value();
}

Value eval(Connection& c, const std::string& expr) { return scalar(c, "SELECT " + expr + " FROM DUAL"); }

constexpr const char* kNull = "<null>";

std::string shown(const Value& v) { return v.isNull() ? kNull : v.asString(); }

} // namespace

TEST(ServerFunctions, OracleBuiltinsFollowOracle)
{
    DemoDb demo;
    auto c = demo.connect();
    const char* date = "ORA_TO_DATE('15/03/2024 14:05:09', 'DD/MM/YYYY HH24:MI:SS')";
    auto withDate = [&](const std::string& f) {
        std::string s = f;
        s.replace(s.find('@'), 1, date);
        return s;
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ORA_NVL(NULL, 'b')", "b"},
        {"ORA_NVL('', 5)", "5"},
        {"ORA_SUBSTR('Ação Já', 0, 3)", "Açã"},
        {"ORA_SUBSTR('abcdef', -3)", "def"},
        {"ORA_SUBSTR('abcdef', -2, 1)", "e"},
        {"ORA_SUBSTR('abc', 5)", kNull},
        {"ORA_SUBSTR('abc', 2, 0)", kNull},
        {"ORA_INSTR('São Paulo', 'o')", "3"},
        {"ORA_INSTR('abcabc', 'b', 1, 2)", "5"},
        {"ORA_INSTR('abcabc', 'b', -1)", "5"},
        {"ORA_INSTR('abcabc', 'b', -3)", "2"},
        {"ORA_INSTR('abc', 'z')", "0"},
        {"ORA_TO_CHAR(7, '09')", " 07"},
        {"ORA_TO_CHAR(-7, '09')", "-07"},
        {"ORA_TO_CHAR(123, '09')", "###"},
        {"ORA_TO_CHAR(1234.5, 'FM9,990.00')", "1,234.50"},
        {"ORA_TO_CHAR(0.5)", ".5"},
        {"ORA_TO_CHAR(12)", "12"},
        {withDate("ORA_TO_CHAR(@, 'DD-MM-YYYY HH24:MI:SS')"), "15-03-2024 14:05:09"},
        {withDate("ORA_TO_CHAR(@, 'FMDD \"de\" Month \"de\" YYYY, HH12 AM')"), "15 de Março de 2024, 2 PM"},
        {withDate("ORA_TO_CHAR(ORA_TRUNC(@, 'MM'))"), "01/03/2024"},
        {withDate("ORA_TO_CHAR(ORA_TRUNC(@), 'DD/MM/YYYY HH24:MI')"), "15/03/2024 00:00"},
        {"ORA_TO_CHAR(ORA_TO_DATE('15/03/2024', 'DD-MM-YYYY'), 'YYYY-MM-DD')", "2024-03-15"},
        {"ORA_TO_CHAR(ORA_TO_DATE('29-FEV-2024', 'DD-MON-YYYY'), 'DD/MM/YYYY')", "29/02/2024"},
        {"ORA_TRUNC(-1.99)", "-1"},
        {"ORA_TRUNC(1.15, 2)", "1.15"},
        {"ORA_TRUNC(1299.5, -2)", "1200"},
        {"ORA_UPPER('ação çá ÿ ß')", "AÇÃO ÇÁ Ÿ ß"},
        {"ORA_LOWER('ÉDIÇÃO Ñ ŁÓDŹ')", "édição ñ łódź"},
        {"ORA_TRIM('  a b  ')", "a b"},
        {"ORA_TRIM('   ')", kNull},
        {"ORA_LENGTH('Ação')", "4"},
        {"ORA_LENGTH('')", kNull},
        {"ORA_CONCAT(NULL, 'a', '', 1.5)", "a1.5"},
        {"ORA_CONCAT(NULL, '')", kNull},
    };
    for (const auto& [expr, expected] : cases) EXPECT_EQ(shown(eval(*c, expr)), expected) << expr;

    const std::vector<std::pair<std::string, std::string>> errors = {
        {"ORA_TO_DATE('31/02/2024', 'DD/MM/YYYY')", "ORA-01847"},
        {"ORA_TO_DATE('xx/02/2024', 'DD/MM/YYYY')", "ORA-01858"},
        {"ORA_TO_DATE('15/03/2024 10', 'DD/MM/YYYY')", "ORA-01830"},
        {"ORA_TO_CHAR('abc', '99')", "ORA-01722"},
        {"ORA_TO_CHAR(1, 'XX')", "ORA-01821"},
    };
    for (const auto& [expr, code] : errors) {
        // Named captures: clang before 16 (Debian 12's clang-tidy) cannot capture a structured binding.
        DatabaseError e = errorOf([&, &sql = expr] { eval(*c, sql); });
        EXPECT_NE(std::string(e.what()).find(code), std::string::npos) << expr << ": " << e.what();
    }
}

TEST(ServerFunctions, SysdateIsTheLocalClockAsADate)
{
    DemoDb demo;
    auto c = demo.connect();
    auto cur = c->query("SELECT ORA_SYSDATE() \"Data\" FROM DUAL", {});
    ASSERT_EQ(cur->columns()[0].type, FieldType::DateTime);
    EXPECT_EQ(cur->columns()[0].name, "Data");
    std::vector<Value> row;
    ASSERT_TRUE(cur->fetch(row));
    EXPECT_EQ(row[0].kind(), Value::Kind::DateTime);
    EXPECT_NEAR(row[0].asDateTime(), nowDayNumber(), 3.0 / 86400);
}

TEST(ServerFunctions, SessionCompanyRightsAndVisibleCompanies)
{
    DemoDb demo;
    auto admin = demo.connect("ADMIN");
    auto consulta = demo.connect("CONSULTA");

    EXPECT_TRUE(eval(*consulta, "ORBIS__PKG_ORBIS__GET_EMPRESA()").isNull());
    consulta->execute("SELECT ORBIS__PKG_ORBIS__SET_EMPRESA(?)", {Value(3.0)});
    EXPECT_EQ(eval(*consulta, "ORBIS__PKG_ORBIS__GET_EMPRESA()"), Value(3));
    EXPECT_TRUE(eval(*admin, "ORBIS__PKG_ORBIS__GET_EMPRESA()").isNull()) << "the company belongs to one session";
    EXPECT_EQ(scalar(*consulta, "SELECT RAZAO_SOCIAL FROM ORBIS_FIS__EMPRESA WHERE CODIGO_EMPRESA = ORBIS__PKG_ORBIS__GET_EMPRESA()"),
              Value("Transportes Pássaro Azul Ltda"));

    const char* rights = "ORBIS__PKG_ORBIS__GET_NO_INSERT() || ORBIS__PKG_ORBIS__GET_NO_UPDATE() || ORBIS__PKG_ORBIS__GET_NO_DELETE()";
    EXPECT_EQ(eval(*admin, rights), Value("000"));
    EXPECT_EQ(eval(*consulta, rights), Value("011"));

    const char* visible = "SELECT group_concat(CODIGO_EMPRESA, ',') FROM (SELECT CODIGO_EMPRESA FROM"
                          " ORBIS_MAT__NOTA_ENTRADA_PARAMETROS WHERE ORBIS__PERMISSAO_EMPRESA(CODIGO_EMPRESA) = 1"
                          " ORDER BY CODIGO_EMPRESA)";
    EXPECT_EQ(scalar(*admin, visible), Value("1,2,3,6"));
    EXPECT_EQ(scalar(*consulta, visible), Value("1,2,3"));
    EXPECT_EQ(eval(*consulta, "ORBIS__PERMISSAO_EMPRESA(NULL)"), Value(0));
    EXPECT_TRUE(eval(*admin, "ORBIS__SET_NLS_PARAMETERS()").isNull());
}

TEST(ServerFunctions, UserMessageForEachKindOfError)
{
    DemoDb demo;
    auto c = demo.connect();
    auto message = [&](const std::string& text) {
        return scalar(*c, "SELECT ORBIS__PKG_ERRO__MENSAGEM_ERRO(?) MENSAGEM FROM DUAL", {Value(text)}).asString();
    };
    auto failureOf = [&](const std::string& sql) { return std::string(errorOf([&] { c->execute(sql, {}); }).what()); };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {failureOf("INSERT INTO ORBIS_FIS__EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'x')"), "Já existe um registro com estes dados"},
        {failureOf("DELETE FROM ORBIS_FIS__EMPRESA WHERE CODIGO_EMPRESA = 1"), "relacionado a outro cadastro"},
        {failureOf("INSERT INTO ORBIS_FIS__EMPRESA (CODIGO_EMPRESA) VALUES (9)"),
         "O campo RAZAO_SOCIAL é de preenchimento obrigatório."},
        {failureOf("UPDATE ORBIS_MAT__NOTA_ENTRADA_PARAMETROS SET MASCARA_NUMERO_DOCUMENTO = '" + std::string(40, 'x') + "'"),
         "maior que o permitido para o campo MASCARA_NUMERO_DOCUMENTO"},
        {failureOf("UPDATE ORBIS_MAT__NOTA_ENTRADA_PARAMETROS SET PRAZO = 'Z'"), "campo PRAZO não é permitido"},
        {"O registro foi alterado ou excluído por outro usuário.", "alterado ou excluído por outro usuário"},
        {"database is locked", "em uso por outro usuário"},
        {"disk I/O error", "conexão com o banco de dados foi perdida"},
        {"ORA-01400: cannot insert NULL into (\"ORBIS_MAT\".\"NOTA_ENTRADA_PARAMETROS\".\"CODIGO_EMPRESA\")",
         "O campo CODIGO_EMPRESA é de preenchimento obrigatório."},
        {"algo inesperado", "Copiar informações técnicas"},
    };
    for (const auto& [text, fragment] : cases) EXPECT_NE(message(text).find(fragment), std::string::npos) << text;
}

TEST(ServerFunctions, SecondParametersRowOfACompanyHasItsOwnMessage)
{
    testsupport::AttachedDb db;
    auto message = [](const std::string& text) {
        Query q("Data_Base");
        q.setSqlText("select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual");
        q.param(0).setValue(Value(text));
        q.open();
        return q.fieldByName("MENSAGEM").value().asString();
    };
    auto table = uniquekey::cases();
    table.push_back({errorOf([&] { db.exec(uniquekey::kSecondRowOfCompany1); }).what(), true});
    uniquekey::expectMessages(table, message, "Já existe um registro com estes dados");
}

TEST(ServerFunctions, RoleIsEnabledOnlyWithItsPassword)
{
    DemoDb demo;
    auto c = demo.connect();
    const std::string right = DemoDb::rolePassword();
    const std::string wrong = right + "0";
    EXPECT_NO_THROW(c->execute("SELECT ORA_SET_ROLE('orbis_user', ?)", {Value(right)}));
    for (const Value& pw : {Value(wrong), Value()}) {
        DatabaseError e = errorOf([&] { c->execute("SELECT ORA_SET_ROLE('ORBIS_USER', ?)", {pw}); });
        EXPECT_EQ(e.category(), ErrorCategory::Permission);
        EXPECT_NE(std::string(e.what()).find("ORA-01979"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find(right), std::string::npos);
    }
    EXPECT_EQ(errorOf([&] { c->execute("SELECT ORA_SET_ROLE('OUTRA', ?)", {Value(right)}); }).category(),
              ErrorCategory::NoSuchObject);
}

// The module sets its role with Oracle text through a query. A wrong password must not come
// back in the error, neither in its text nor in the statement it carries.
TEST(ServerFunctions, AFailedSetRoleShowsNoPassword)
{
    testsupport::AttachedDb db;
    const std::string right = DemoDb::rolePassword();
    for (const std::string& wrong : {"W" + right.substr(1), std::string("p@ss'w0rd!")}) {
        SCOPED_TRACE(wrong);
        DatabaseError e = errorOf([&] { db.exec("SET ROLE ORBIS_USER IDENTIFIED BY " + wrong); });
        EXPECT_EQ(e.category(), ErrorCategory::Permission) << e.what();
        EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
        EXPECT_EQ(e.statement().find(wrong), std::string::npos) << e.statement();
        EXPECT_EQ(e.statement().find("w0rd"), std::string::npos) << e.statement();
    }
    EXPECT_NO_THROW(db.exec("SET ROLE ORBIS_USER IDENTIFIED BY " + right));
    EXPECT_NO_THROW(db.exec("SET ROLE \"ORBIS_USER\" IDENTIFIED BY \"" + right + "\""));
}

TEST(ServerFunctions, PendingInconsistenciesSurviveARollbackUntilRecordedAndCleared)
{
    DemoDb demo;
    auto c = demo.connect();
    const std::string table = "SELECT count(*) FROM ORBIS_FIS__INCONSISTENCIA_CONTABILIZACAO";
    c->begin();
    c->execute("SELECT ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__ADICIONA_INCONSISTENCIA(1, ORA_SYSDATE(), 'K1', 'NFE',"
               " '123', 'Conta contábil não encontrada')", {});
    c->rollback(); // the posting that found it failed
    c->execute("SELECT ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()", {});
    EXPECT_EQ(scalar(*c, table).asInt(), 1);
    auto cur = c->query("SELECT DATA, DESCRICAO_ERRO FROM ORBIS_FIS__INCONSISTENCIA_CONTABILIZACAO", {});
    std::vector<Value> row;
    ASSERT_TRUE(cur->fetch(row));
    EXPECT_EQ(row[0].kind(), Value::Kind::DateTime);
    EXPECT_EQ(row[1], Value("Conta contábil não encontrada"));
    cur.reset();

    c->execute("SELECT ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA()", {});
    c->execute("DELETE FROM ORBIS_FIS__INCONSISTENCIA_CONTABILIZACAO", {});
    c->execute("SELECT ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA()", {});
    EXPECT_EQ(scalar(*c, table).asInt(), 0);
}

TEST(DemoData, CompaniesLogoConfigurationAndSequence)
{
    DemoDb demo;
    auto c = demo.connect();
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ORBIS_FIS__EMPRESA").asInt(), 6);
    EXPECT_EQ(scalar(*c, "SELECT RAZAO_SOCIAL FROM ORBIS_FIS__EMPRESA WHERE CODIGO_EMPRESA = 1"), Value("Comércio São João Ltda"));
    EXPECT_EQ(scalar(*c, "SELECT ATIVA_NOTA_ENTRADA_UNIFICADA FROM ORBIS__CONFIG_ORBIS").asInt(), 1);
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM DUAL").asInt(), 1);

    // A Windows bitmap, 32 x 16 pixels at 24 bits, whose sizes add up.
    const Bytes logo = scalar(*c, "SELECT LOGOTIPO FROM ORBIS_FIS__EMPRESA WHERE CODIGO_EMPRESA = 1").asBytes();
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(logo[at] | logo[at + 1] << 8 | logo[at + 2] << 16 | logo[at + 3] << 24);
    };
    ASSERT_GE(logo.size(), 54u);
    EXPECT_EQ(logo[0], 'B');
    EXPECT_EQ(logo[1], 'M');
    EXPECT_EQ(u32(2), logo.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 32u);
    EXPECT_EQ(u32(22), 16u);
    EXPECT_EQ(logo[28], 24);
    EXPECT_EQ(logo.size(), 54u + 32 * 3 * 16);

    // Creating the schema again keeps the data and the sequence goes on after the keys in use.
    admin::createSchema(*admin::createSqliteDatabase(demo.path()));
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS").asInt(), 4);
    EXPECT_EQ(eval(*c, "ORA_NEXTVAL('ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS')"), Value(5));
}
