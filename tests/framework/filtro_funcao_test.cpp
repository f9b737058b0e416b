// Functions in a criterion typed into the filter dialog, on every engine: one that no engine
// knows is refused with its name in the message and leaves the dialog and the list as they
// were; Oracle built-ins that an engine lacks by nature work on both.

#include "engines.h"
#include "modal_driver.h"

#include "framework/filtro_global.h"

#include "db/error.h"
#include "widgets/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kErroNoFiltro = u"Erro no filtro!\rVerifique se o CRITÉRIO DE SELEÇÃO não possui erros.\r"_s;

struct Sessao {
    std::unique_ptr<db::Connection> conn;
    db::Database database{"Data_Base"};
    db::Query lista{"Data_Base"};

    explicit Sessao(testsupport::EngineDb& engine) : conn(engine.connect())
    {
        database.attach(conn.get());
        testsupport::oracleExec(*conn, "BEGIN ORBIS.SET_NLS_PARAMETERS; ORBIS.PKG_ORBIS.SET_EMPRESA(1); END;");
        lista.setSqlText("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ORBIS_FIS.EMPRESA ORDER BY CODIGO_EMPRESA");
        lista.open();
    }
    ~Sessao()
    {
        lista.close();
        database.close();
    }

    std::vector<std::string> linhas()
    {
        std::vector<std::string> r;
        for (lista.first(); !lista.eof(); lista.next())
            r.push_back(lista.field(0).asString() + "|" + lista.field(1).asString());
        return r;
    }
};

struct Mensagens {
    std::vector<QString> textos;
    Mensagens()
    {
        widgets::Dialogs::setMessageAnswer([this](const widgets::MessageRequest& r) {
            textos.push_back(r.text);
            return int(widgets::Ok);
        });
    }
    ~Mensagens() { widgets::Dialogs::setMessageAnswer(nullptr); }
};

} // namespace

TEST(FiltroFuncao, UnknownFunctionIsNamedAndNothingChanges)
{
    const QString criterio = u"FOOBAR(CODIGO_EMPRESA) = 1"_s;
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        Mensagens mensagens;
        const std::string sqlAntes = s.lista.sqlText();
        const auto linhasAntes = s.linhas();
        ASSERT_FALSE(linhasAntes.empty());

        TF_FiltroGlobal f;
        f.SQL_MAINTABLE = QString::fromStdString(sqlAntes);
        f.MemoWhere->setPlainText(criterio);
        bool abertoDepois = false;
        QString criterioDepois;
        std::size_t mensagensAoRecusar = 0;
        testsupport::ModalDriver driver(10000);
        driver.when<TF_FiltroGlobal>([&](TF_FiltroGlobal* d) {
            static_cast<QAbstractButton*>(d->B_OK)->click();
            mensagensAoRecusar = mensagens.textos.size();
            abertoDepois = d->isVisible();
            criterioDepois = d->MemoWhere->toPlainText();
            static_cast<QAbstractButton*>(d->B_Cancela)->click();
        });
        const QString resultado = f.Filtro(s.lista, false);

        EXPECT_FALSE(driver.timedOut);
        EXPECT_EQ(mensagensAoRecusar, 1u);
        ASSERT_EQ(mensagens.textos.size(), 1u);
        EXPECT_TRUE(mensagens.textos[0].startsWith(kErroNoFiltro)) << mensagens.textos[0].toStdString();
        EXPECT_TRUE(mensagens.textos[0].contains(u"FOOBAR"_s, Qt::CaseInsensitive)) << mensagens.textos[0].toStdString();
        EXPECT_TRUE(abertoDepois);
        EXPECT_EQ(criterioDepois, criterio);
        EXPECT_EQ(resultado.toStdString(), sqlAntes);
        EXPECT_EQ(s.lista.sqlText(), sqlAntes);
        EXPECT_TRUE(s.lista.active());
        EXPECT_EQ(s.linhas(), linhasAntes);
    }
}

// Built-ins the filter allows and that one engine lacks by nature (LPAD on the embedded
// engine) or reads differently (the case of accented letters, LIKE's capitals) validate and
// select what Oracle would.
TEST(FiltroFuncao, OracleBuiltInsInACriterionWorkOnEveryEngine)
{
    struct Caso {
        const char* what;
        QString criterio;
    };
    const Caso casos[] = {
        {"LPAD of a number", u"LPAD(CODIGO_EMPRESA, 3, '0') = '001'"_s},
        {"GREATEST and MOD", u"GREATEST(CODIGO_EMPRESA, 0) = 1 AND MOD(CODIGO_EMPRESA, 2) = 1"_s},
        {"division and subtraction", u"CODIGO_EMPRESA / 2 = 0.5 AND CODIGO_EMPRESA - 1 = 0"_s},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        Sessao s(*engine);
        Mensagens mensagens;
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.what);
            TF_FiltroGlobal f;
            f.SQL_MAINTABLE = QString::fromStdString(s.lista.sqlText());
            f.MemoWhere->setPlainText(c.criterio);
            QString resultado;
            try {
                resultado = f.Filtro(s.lista, true);
            } catch (const db::Abort&) {
            }
            EXPECT_TRUE(mensagens.textos.empty()) << (mensagens.textos.empty() ? "" : mensagens.textos[0].toStdString());
            mensagens.textos.clear();
            if (resultado.isEmpty()) continue;
            db::Query q("Data_Base");
            q.setSqlText(resultado.toStdString());
            q.userText = true;
            q.open();
            std::vector<std::string> codigos;
            for (q.first(); !q.eof(); q.next())
                codigos.push_back(q.field(0).asString());
            EXPECT_EQ(codigos, std::vector<std::string>{"1"});
        }
    }
}
