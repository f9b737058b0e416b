// The shared routines: one question each to the database, and their failure rules.

#include "module_fixture.h"

#include "foundation/routines.h"

#include <gtest/gtest.h>

using testsupport::ModuleFixture;

namespace {
struct Synced : ModuleFixture {
    Synced() { sync(); }
};
} // namespace

TEST(Routines, BuscaNomeEmpresa)
{
    Synced f;
    // Only a to z are raised: accented letters keep their case.
    EXPECT_EQ(BuscaNomeEmpresa(1), QStringLiteral("COMéRCIO SãO JOãO LTDA"));
    EXPECT_EQ(BuscaNomeEmpresa(999), QString());
    // "<Todas>" without a statement: with the database let go, any statement would fail.
    f.dm().Database1.close();
    f.dm().Database1.setParams({});
    EXPECT_EQ(BuscaNomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(BuscaNomeEmpresa(-1), QStringLiteral("<Todas>"));
    EXPECT_THROW(BuscaNomeEmpresa(1), std::exception) << "other codes do reach the database";
}

TEST(Routines, BuscaLogotipoEmpresa)
{
    Synced f;
    auto empresaComLogo = f.count("SELECT MIN(CODIGO_EMPRESA) FROM ORBIS_FIS__EMPRESA WHERE LOGOTIPO IS NOT NULL");
    auto empresaSemLogo = f.count("SELECT MIN(CODIGO_EMPRESA) FROM ORBIS_FIS__EMPRESA WHERE LOGOTIPO IS NULL");
    ASSERT_GT(empresaComLogo, 0);
    f.dm().SetEmpresa(static_cast<double>(empresaComLogo));
    auto logo = BuscaLogotipoEmpresa();
    ASSERT_TRUE(logo);
    EXPECT_FALSE(logo->isNull());
    f.dm().SetEmpresa(static_cast<double>(empresaSemLogo));
    EXPECT_FALSE(BuscaLogotipoEmpresa());
    // A broken picture and a failing server give none as well, with no error shown.
    f.host->execute("UPDATE ORBIS_FIS__EMPRESA SET LOGOTIPO = X'0102' WHERE CODIGO_EMPRESA = ?",
                    {db::Value(empresaSemLogo)});
    EXPECT_FALSE(BuscaLogotipoEmpresa());
    f.dm().Database1.close();
    f.dm().Database1.setParams({});
    EXPECT_FALSE(BuscaLogotipoEmpresa());
    EXPECT_TRUE(f.messages.empty());
}

TEST(Routines, BuscaConfiguracaoAndEmpresaAtual)
{
    Synced f;
    EXPECT_FALSE(BuscaConfiguracao(QStringLiteral("ATIVA_NOTA_ENTRADA_UNIFICADA")).isNull());
    f.host->execute("DELETE FROM ORBIS__CONFIG_ORBIS", {});
    EXPECT_TRUE(BuscaConfiguracao(QStringLiteral("ATIVA_NOTA_ENTRADA_UNIFICADA")).isNull());

    f.dm().SetEmpresa(4);
    const auto e = BuscaEmpresaAtual();
    EXPECT_EQ(e.kind(), db::Value::Kind::Integer);
    EXPECT_EQ(e.asInt(), 4);
}

TEST(Routines, ProximoSequencial)
{
    Synced f;
    const double a = ProximoSequencial(QStringLiteral("  orbis_mat.sq_nota_entrada_parametros  "));
    const double b = ProximoSequencial(QStringLiteral("orbis_mat.sq_nota_entrada_parametros"));
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    try {
        ProximoSequencial(QStringLiteral("  orbis_mat.sq_nao_existe "));
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Sequence orbis_mat.sq_nao_existe não existe!");
    }
}

TEST(Routines, DataHoraServidorIsTheServersClock)
{
    Synced f;
    const double before = db::nowDayNumber();
    const double server = DataHoraServidor();
    EXPECT_NEAR(server, before, 2.0 / 86400);
}

TEST(Routines, RegistroAlterado)
{
    Synced f;
    EXPECT_FALSE(RegistroAlterado(nullptr));
    db::Query q("Data_Base");
    q.setSqlText("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO FROM ORBIS_FIS.EMPRESA ORDER BY CODIGO_EMPRESA");
    EXPECT_FALSE(RegistroAlterado(&q)) << "closed";
    q.cachedUpdates = true;
    q.open();
    EXPECT_FALSE(RegistroAlterado(&q)) << "browsing";

    q.insert();
    EXPECT_FALSE(RegistroAlterado(&q)) << "new record, all null";
    q.fieldByName("RAZAO_SOCIAL").setValue("X");
    EXPECT_TRUE(RegistroAlterado(&q)) << "new record, one field filled";
    q.cancel();

    q.edit();
    const auto nome = q.fieldByName("RAZAO_SOCIAL").asString();
    q.fieldByName("RAZAO_SOCIAL").setValue("Outro");
    EXPECT_TRUE(RegistroAlterado(&q));
    q.fieldByName("RAZAO_SOCIAL").setValue(nome);
    EXPECT_FALSE(RegistroAlterado(&q)) << "changed and changed back";
    q.fieldByName("LOGOTIPO").setValue(db::Value::blob({1}));
    EXPECT_TRUE(RegistroAlterado(&q)) << "a blob counts by its modified flag";
    q.cancel();
}
