// The business export with the real parameters screen: the clock check decides whether the
// modal screen shows, the modeless path returns at once, and the module-wide reference names
// the newest screen.

#include "engines.h"
#include "modal_driver.h"
#include "module_session.h"

#include "foundation/data_module.h"
#include "shell/module.h"
#include "nota_entrada/parametro_nota_entrada.h"
#include "foundation/routines.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

constexpr double kSegundo = 1.0 / 86400;

struct Relogios {
    SqliteEngine banco;
    ModuleSession sessao{banco};
    std::vector<widgets::MessageRequest>& mensagens = sessao.messages;
    int leiturasServidor = 0;
    double servidor = 0;
    double diferenca = 0; // local minus server, in days

    Relogios()
    {
        // The server's clock is really read; the local one is set against it.
        shell::serverClock() = [this] {
            ++leiturasServidor;
            servidor = DataHoraServidor();
            return servidor;
        };
        shell::localClock() = [this] { return servidor + diferenca; };
    }
    ~Relogios()
    {
        shell::serverClock() = DataHoraServidor;
        shell::localClock() = db::nowDayNumber;
    }
};

} // namespace

TEST(ExParametrosNotaEntrada, RelogioNoCaminhoModal)
{
    struct Caso {
        const char* nome;
        double diferenca;
        bool mostra;
    };
    const Caso casos[] = {
        {"servidor duas horas adiantado", -2.0 / 24, true},
        {"exatamente 0,125 dia atrasado", 0.125, true},
        {"exatamente 0,125 dia adiantado", -0.125, true},
        {"três horas e um segundo atrasado", 0.125 + kSegundo, false},
        {"três horas e um segundo adiantado", -0.125 - kSegundo, false},
    };
    for (const Caso& c : casos) {
        Relogios r;
        r.diferenca = c.diferenca;
        bool mostrou = false, listaAberta = false;
        ModalDriver d;
        d.when(
            [&](QWidget* w) {
                auto* tela = qobject_cast<TF_Parametro_Nota_Entrada*>(w);
                if (!tela) return false;
                mostrou = true;
                // The clerk closes it once it shows its rows.
                return tela->Q_Parametro.active();
            },
            [&](QWidget* w) {
                listaAberta = true;
                qobject_cast<TF_Parametro_Nota_Entrada*>(w)->B_Sair->click();
            });
        shell::exParametrosNotaEntrada(true);
        EXPECT_EQ(mostrou, c.mostra) << c.nome;
        EXPECT_EQ(listaAberta, c.mostra) << c.nome;
        EXPECT_TRUE(F_Parametro_Nota_Entrada.isNull()) << c.nome << ": the screen is destroyed either way";
        EXPECT_EQ(r.leiturasServidor, 1) << c.nome;
        ASSERT_EQ(r.mensagens.size(), c.mostra ? 0u : 1u) << c.nome;
        if (!c.mostra) {
            EXPECT_EQ(r.mensagens[0].text, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
            EXPECT_EQ(r.mensagens[0].type, widgets::MsgType::Warning);
        }
    }
}

TEST(ExParametrosNotaEntrada, SemModalNaoEsperaENomeiaATelaMaisNova)
{
    Relogios r;
    r.diferenca = 10.0 / 24; // ten hours apart: no check on this path
    shell::exParametrosNotaEntrada(false);
    QPointer<QDialog> primeira = F_Parametro_Nota_Entrada;
    ASSERT_FALSE(primeira.isNull());
    EXPECT_TRUE(primeira->isVisible()) << "shown, and the call returned before it was closed";
    shell::exParametrosNotaEntrada(false);
    QPointer<QDialog> segunda = F_Parametro_Nota_Entrada;
    ASSERT_FALSE(segunda.isNull());
    EXPECT_NE(primeira.data(), segunda.data()) << "the reference names the second screen";
    EXPECT_TRUE(primeira->isVisible() && segunda->isVisible());
    EXPECT_TRUE(r.mensagens.empty());
    EXPECT_EQ(r.leiturasServidor, 2) << "the server's clock is read on this path too";

    // Closing a modeless screen frees it; the other stays.
    static_cast<TF_Parametro_Nota_Entrada*>(primeira.data())->B_Sair->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(primeira.isNull());
    EXPECT_FALSE(segunda.isNull());
    shell::releaseParameterScreens();
    EXPECT_TRUE(segunda.isNull());
}
