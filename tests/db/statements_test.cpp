// The module's own statements, run by hand the way an administrator would: through the
// command-line tool, in the Oracle dialect, on the demo database. Each case gives the
// statement, its parameters and what the tool must print (column names, field types, rows).

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct ToolRun {
    std::string out, err;
    int status = -1;
};

ToolRun runTool(const std::vector<std::string>& args)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        std::vector<char*> argv;
        std::string tool = ORBIS_TOOL_PATH;
        argv.push_back(tool.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ToolRun r;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<std::size_t>(n));
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

const std::string kLista = "SELECT * FROM (\r\nSELECT p.*,\r\ne.razao_social\r\nFROM orbis_mat.nota_entrada_parametros P,\r\n"
                           "orbis_fis.empresa E\r\nWHERE P.codigo_empresa = E.codigo_empresa\r\n"
                           "AND ORBIS.PERMISSAO_EMPRESA(p.codigo_empresa) = 1\r\nORDER BY P.CODIGO_EMPRESA\r\n)\r\n";

struct Case {
    const char* what;
    std::string user;
    std::string sql;
    std::vector<std::string> params;
    std::string expected; // whole output; "*" at the end of a line matches the rest of it
};

bool matches(const std::string& got, const std::string& expected)
{
    std::size_t g = 0, e = 0;
    while (e < expected.size()) {
        if (expected[e] == '*' && (e + 1 == expected.size() || expected[e + 1] == '\n')) {
            while (g < got.size() && got[g] != '\n') ++g;
            ++e;
            continue;
        }
        if (g >= got.size() || got[g] != expected[e]) return false;
        ++g;
        ++e;
    }
    return g == got.size();
}

} // namespace

TEST(ModuleStatements, RunThroughTheToolWithTheirDocumentedResults)
{
    testsupport::DemoDb demo;
    const std::vector<Case> cases = {
        {"handover rows written by a host", "ADMIN",
         "BEGIN INSERT INTO orbis.orbis_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '2', 2); "
         "INSERT INTO orbis.orbis_session (name, c_value, n_value) VALUES ('*BDE*SERVER NAME', 'srv', 1); "
         "INSERT INTO orbis.orbis_session (name, c_value, n_value) VALUES ('OUTRA', '', 3); END;",
         {}, "3 row(s) affected\n"},
        {"handover read, in n_value order, literal asterisks", "ADMIN",
         "select * from orbis.orbis_session where name like '*BDE*%' order by n_value", {},
         "NAME\tC_VALUE\tN_VALUE\nString\tString\tFloat\n*BDE*SERVER NAME\tsrv\t1\n*BDE*LANGUAGE\t2\t2\n"},
        {"handover consumed", "ADMIN", "delete orbis.orbis_session where name like '*BDE*%'", {}, "2 row(s) affected\n"},
        {"other rows stay, empty text stored as null", "ADMIN",
         "select name, nvl(c_value, 'nulo') v from orbis.orbis_session", {}, "NAME\tV\nString\tString\nOUTRA\tnulo\n"},
        {"national settings", "ADMIN", "BEGIN ORBIS.SET_NLS_PARAMETERS; END;", {}, "0 row(s) affected\n"},
        {"current company", "ADMIN", "BEGIN ORBIS.PKG_ORBIS.SET_EMPRESA(:empresa); END;", {"empresa=3"}, "0 row(s) affected\n"},
        {"company name", "ADMIN", "select RAZAO_SOCIAL NOME from ORBIS_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
         {"empresa=2"}, "NOME\nString\nIndústria de Açúcar Três Corações S.A.\n"},
        {"logo of the current company (none set in a new session)", "ADMIN",
         "SELECT LOGOTIPO FROM ORBIS_FIS.EMPRESA\r\n WHERE CODIGO_EMPRESA = ORBIS.PKG_ORBIS.GET_EMPRESA", {},
         "LOGOTIPO\nBlob\n"},
        {"configuration", "ADMIN", "SELECT ATIVA_NOTA_ENTRADA_UNIFICADA FROM ORBIS.CONFIG_ORBIS", {},
         "ATIVA_NOTA_ENTRADA_UNIFICADA\n*\n*\n"},
        {"current company read back (none in a new session)", "ADMIN",
         "select ORBIS.PKG_ORBIS.Get_Empresa EMPRESA from dual", {}, "EMPRESA\n*\n\n"},
        {"sequence", "ADMIN", "SELECT orbis_mat.sq_nota_entrada_parametros.NEXTVAL SEQUENCIAL FROM DUAL", {},
         "SEQUENCIAL\nFloat\n*\n"},
        {"server clock, alias as written", "ADMIN", "SELECT SYSDATE \"Data\" FROM DUAL", {}, "Data\nDateTime\n*\n"},
        {"permissions of a full user", "ADMIN",
         "SELECT NVL(orbis.pkg_orbis.get_NO_INSERT,0) NO_INSERT, NVL(orbis.pkg_orbis.get_NO_UPDATE,0) NO_UPDATE, "
         "NVL(orbis.pkg_orbis.get_NO_DELETE,0) NO_DELETE from DUAL",
         {}, "NO_INSERT\tNO_UPDATE\tNO_DELETE\n*\n0\t0\t0\n"},
        {"permissions of a user without update and delete", "CONSULTA",
         "SELECT NVL(orbis.pkg_orbis.get_NO_INSERT,0) NO_INSERT, NVL(orbis.pkg_orbis.get_NO_UPDATE,0) NO_UPDATE, "
         "NVL(orbis.pkg_orbis.get_NO_DELETE,0) NO_DELETE from DUAL",
         {}, "NO_INSERT\tNO_UPDATE\tNO_DELETE\n*\n0\t1\t1\n"},
        {"company lookup list, '09' mask, hidden company left out", "CONSULTA",
         "select codigo_empresa, razao_social nome,\r\n'('||to_char(codigo_empresa,'09')||') '||razao_social "
         "razao_social\r\nfrom orbis_fis.empresa\r\nwhere ORBIS.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1\r\n"
         "order by empresa.razao_social",
         {},
         "CODIGO_EMPRESA\tNOME\tRAZAO_SOCIAL\nFloat\tString\tString\n"
         "1\tComércio São João Ltda\t( 01) Comércio São João Ltda\n"
         "4\tDistribuidora Ômega de Eletrônicos Ltda\t( 04) Distribuidora Ômega de Eletrônicos Ltda\n"
         "5\tFarmácia Popular do Maranhão Ltda\t( 05) Farmácia Popular do Maranhão Ltda\n"
         "2\tIndústria de Açúcar Três Corações S.A.\t( 02) Indústria de Açúcar Três Corações S.A.\n"
         "3\tTransportes Pássaro Azul Ltda\t( 03) Transportes Pássaro Azul Ltda\n"},
        {"a filter around the parameters list", "ADMIN",
         "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ( SELECT * FROM ( " + kLista
             + ") X where (CODIGO_EMPRESA <= 2)/* Clausula ORDER BY */ order by \"RAZAO_SOCIAL\" desc)",
         {}, "CODIGO_EMPRESA\tRAZAO_SOCIAL\nFloat\tString\n2\tIndústria de Açúcar Três Corações S.A.\n1\tComércio São João Ltda\n"},
        {"a title click on the list", "CONSULTA",
         "SELECT CODIGO_EMPRESA FROM (SELECT * FROM (" + kLista
             + ") X\r\n/* Clausula ORDER BY */\r\nORDER BY \"CODIGO_EMPRESA\" DESC /* ORDER DESC */\r\n)",
         {}, "CODIGO_EMPRESA\nFloat\n3\n2\n1\n"},
        {"refresh of one row", "ADMIN",
         "SELECT CODIGO_EMPRESA FROM (SELECT * FROM ( " + kLista
             + " )\r\n WHERE ID_NOTA_ENTRADA_PARAMETROS = :pChaveUnica)",
         {"pChaveUnica=1"}, "CODIGO_EMPRESA\nFloat\n1\n"},
        {"harmless modify of a refresh", "ADMIN", "UPDATE DUAL SET DUMMY = DUMMY", {}, "1 row(s) affected\n"},
        {"LIKE is case-sensitive", "ADMIN",
         "select count(*) n from orbis_fis.empresa where razao_social like 'comércio%' or razao_social like 'Trans%'",
         {}, "N\n*\n1\n"},
        {"functions of filter criteria", "ADMIN",
         "select upper('ação') u, lower('ÇÃO') l, trim('  a  ') t, nvl(null, 'x') n, substr('abcdef', 2, 3) s, "
         "instr('abcabc', 'c') i, length('ação') len, to_char(trunc(to_date('31-12-2025 10:30', 'DD-MM-YYYY HH24:MI')), "
         "'DD-MM-YYYY') tr from dual",
         {}, "U\tL\tT\tN\tS\tI\tLEN\tTR\n*\nAÇÃO\tção\ta\tx\tbcd\t3\t4\t31-12-2025\n"},
        {"user message for an error", "ADMIN", "select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual",
         {"1=UNIQUE constraint failed: ORBIS_MAT__NOTA_ENTRADA_PARAMETROS.CODIGO_EMPRESA"},
         "MENSAGEM\nString\nJá existe um registro de parâmetros de nota de entrada para esta empresa.\\n"
         "Altere o registro existente em vez de incluir outro.\n"},
        {"accounting inconsistencies", "ADMIN",
         "select i.*,\r\n       substr(i.descricao_erro, 1, 250) descricao\r\n  from orbis_fis.inconsistencia_contabilizacao i\r\n"
         "order by i.data,\r\n         i.especie",
         {}, "CODIGO_EMPRESA\tDATA\tCHAVE\tESPECIE\tDOCUMENTO\tDESCRICAO_ERRO\tDESCRICAO\n*\n"},
        {"inconsistencies cleared", "ADMIN",
         "BEGIN  ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE ORBIS_FIS.INCONSISTENCIA_CONTABILIZACAO;END;",
         {}, "0 row(s) affected\n"},
        {"delete of the update object, on a key that is gone", "ADMIN",
         "delete from orbis_mat.nota_entrada_parametros where ID_NOTA_ENTRADA_PARAMETROS = :OLD_ID_NOTA_ENTRADA_PARAMETROS",
         {"OLD_ID_NOTA_ENTRADA_PARAMETROS=999999"}, "0 row(s) affected\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"sql", demo.path(), "--user", c.user};
        for (const auto& p : c.params) {
            args.push_back("--param");
            args.push_back(p);
        }
        args.push_back(c.sql);
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_TRUE(matches(r.out, c.expected)) << c.what << "\n--- got:\n" << r.out << "--- expected:\n" << c.expected;
    }
}

TEST(ModuleStatements, RoleIsEnabledOnlyWithItsPassword)
{
    testsupport::DemoDb demo;
    auto ok = runTool({"sql", demo.path(), "--user", "ADMIN",
                       "SET ROLE ORBIS_USER IDENTIFIED BY " + testsupport::DemoDb::rolePassword()});
    EXPECT_EQ(ok.status, 0) << ok.err;
    auto bad = runTool({"sql", demo.path(), "--user", "ADMIN", "SET ROLE ORBIS_USER IDENTIFIED BY NOTTHEPASSWORD"});
    EXPECT_NE(bad.status, 0);
    EXPECT_EQ(bad.err.find("NOTTHEPASSWORD"), std::string::npos) << "a password never shows in a message";
}
