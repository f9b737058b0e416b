// The error window as the application-wide handler: the server's message for a real engine
// error, the marker's exact case, the accounting branch with and without inconsistencies,
// the copy command, the keys, and what the user still gets when the handler's own work fails.

#include "errors_fixture.h"

#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace errtest;

namespace {

// What the error window showed while it was up.
struct Visto {
    int vezes = 0;
    QString memo;
    QString tecnica;
};

// Routes an error as a screen's event handler would and closes the window (by OK) when it
// shows; `durante` runs first, while it is up.
Visto trata(std::exception_ptr e, const std::function<void(TF_Erro*)>& durante = {})
{
    Visto v;
    testsupport::ModalDriver d;
    d.when<TF_Erro>([&](TF_Erro* w) {
        ++v.vezes;
        v.memo = w->Memo1->toPlainText();
        v.tecnica = w->sMensagemTecnica;
        if (durante) durante(w);
        w->SpeedButton1->click();
    });
    widgets::handleException(nullptr, e);
    EXPECT_FALSE(d.timedOut);
    return v;
}

std::exception_ptr erroDe(const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "no error";
    return std::make_exception_ptr(std::runtime_error("none"));
}

std::exception_ptr erroTexto(const std::string& texto) { return std::make_exception_ptr(std::runtime_error(texto)); }

QString mensagemDoServidor(Fixture& f, const std::string& texto)
{
    QString m = QString::fromStdString(
        f.scalar("select orbis.pkg_erro.mensagem_erro(:1) mensagem from dual", {{"1", db::Value(texto)}}).asString());
    return m.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

const QString kSemMensagemPt = QStringLiteral("Ocorreu um erro e a mensagem para o usuário não pôde ser obtida do banco de dados.");

} // namespace

TEST(ErrorWindow, ShowsTheServersMessageAndKeepsTheTechnicalText)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        // A unique violation raised by the engine itself, and an accounting-looking text whose
        // marker is in lower case: both are ordinary errors.
        const std::exception_ptr unique = erroDe([&] {
            f.exec("INSERT INTO ORBIS_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Repetida')");
        });
        struct Caso {
            const char* what;
            std::exception_ptr e;
        };
        for (const Caso& c : {Caso{"unique violation", unique},
                              Caso{"marker in lower case", erroTexto("ORA-20100: ctb_online - falhou")}}) {
            SCOPED_TRACE(c.what);
            f.gravadas(1); // the accounting branch would list and clear this row; the normal one leaves it
            const std::string raw = widgets::exceptionText(c.e).toStdString();
            const Visto v = trata(c.e);
            EXPECT_EQ(v.vezes, 1);
            EXPECT_EQ(v.memo, mensagemDoServidor(f, raw));
            EXPECT_FALSE(v.memo.isEmpty());
            EXPECT_NE(v.memo, QString::fromStdString(raw)) << "the server's message, not the raw text";
            EXPECT_EQ(v.tecnica.toStdString(), raw);
            EXPECT_EQ(f.erro().sMensagemTecnica.toStdString(), raw) << "kept after the window closed";
            EXPECT_FALSE(f.erro().isVisible());
            EXPECT_EQ(f.linhasGravadas(), 1);
            f.exec("delete orbis_fis.inconsistencia_contabilizacao");
        }
        EXPECT_TRUE(f.caixas.empty());
    }
}

TEST(ErrorWindow, AccountingErrorWithNothingRecordedShowsNothing)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        f.erro().sMensagemTecnica = QStringLiteral("anterior");
        int modais = 0;
        testsupport::ModalDriver d;
        d.when<QWidget>([&](QWidget* w) {
            ++modais;
            w->hide();
        });
        widgets::handleException(nullptr, Fixture::erroContabil());
        EXPECT_EQ(modais, 0) << "neither the error window nor the review";
        EXPECT_TRUE(f.caixas.empty());
        EXPECT_EQ(f.erro().sMensagemTecnica, QStringLiteral("anterior"));
        // The review was created to look, and is released once queued events are processed.
        EXPECT_FALSE(F_ProcessarContabilizacaoInconsistencia.isNull());
        liberaPendentes();
        EXPECT_TRUE(F_ProcessarContabilizacaoInconsistencia.isNull());
        EXPECT_EQ(f.linhasGravadas(), 0);
    }
}

TEST(ErrorWindow, CopyPutsBothMessagesOnTheClipboardWithCrLf)
{
    shell::InicializaModulo();
    auto* w = qobject_cast<TF_Erro*>(F_Erro.data());
    ASSERT_NE(w, nullptr);
    w->Memo1->setPlainText(QStringLiteral("A\nB"));
    w->sMensagemTecnica = QStringLiteral("T");
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    w->Copiarinformaestcnicas1->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\nA\r\nB\r\n\r\n****** Mensagem Técnica ******\r\nT\r\n"));
}

TEST(ErrorWindow, EnterAndAltOCloseEscDoesNot)
{
    shell::InicializaModulo();
    auto* erro = qobject_cast<TF_Erro*>(F_Erro.data());
    ASSERT_NE(erro, nullptr);
    struct Caso {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool fecha;
    };
    const Caso casos[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Alt+O", Qt::Key_O, Qt::AltModifier, true},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.what);
        bool focoNoMemo = false, abertaDepois = true;
        testsupport::ModalDriver d;
        d.when<TF_Erro>([&](TF_Erro* w) {
            focoNoMemo = QApplication::focusWidget() == w->Memo1;
            QTest::keyClick(w->Memo1, c.key, c.mods);
            // A mnemonic presses the button as a click does, a moment later.
            for (int i = 0; i < 40 && w->isVisible(); ++i) QTest::qWait(10);
            abertaDepois = w->isVisible();
            if (abertaDepois) w->SpeedButton1->click();
        });
        erro->showModal();
        EXPECT_FALSE(d.timedOut);
        EXPECT_TRUE(focoNoMemo) << "the memo holds the focus";
        EXPECT_EQ(abertaDepois, !c.fecha);
    }
}

TEST(ErrorWindow, WhenTheMessageCannotBeHadTheWindowStillShowsTheError)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        struct Caso {
            const char* what;
            int idioma;
            const char* inicio;
            bool pgOnly;
        };
        const Caso casos[] = {
            {"Data_Base let go, Portuguese", 1, "Ocorreu um erro e a mensagem para o usuário", false},
            {"Data_Base let go, Spanish", 2, "Ocurrió un error y el mensaje para el usuario", false},
            {"Data_Base let go, English", 3, "An error occurred and the message for the user", false},
            {"session ended by the server", 1, "Ocorreu um erro e a mensagem para o usuário", true},
        };
        for (const Caso& c : casos) {
            if (c.pgOnly && m != Motor::Postgres) continue;
            SCOPED_TRACE(c.what);
            Fixture f(m);
            f.dm().siLangDispatcher_Main->setActiveLanguage(c.idioma);
            if (c.pgOnly) {
                try {
                    f.banco.encerraSessao();
                } catch (const std::exception&) {
                    // the session may already report its own end
                }
            } else {
                f.dm().Database1.close();
                f.dm().Database1.setParams({}); // nor can it open a connection of its own
            }
            const Visto v = trata(erroTexto("ORA-00001: unique constraint (ORBIS_FIS.PK) violated"), [](TF_Erro* w) {
                w->Copiarinformaestcnicas1->trigger();
            });
            EXPECT_EQ(v.vezes, 1);
            EXPECT_TRUE(v.memo.startsWith(QString::fromUtf8(c.inicio))) << v.memo.toStdString();
            EXPECT_TRUE(v.tecnica.startsWith(QStringLiteral("ORA-00001: unique constraint (ORBIS_FIS.PK) violated\n\n")))
                << v.tecnica.toStdString();
            EXPECT_GT(v.tecnica.size(), 60) << "the handler's own error is there too";
            EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("ORA-00001: unique constraint")));
            EXPECT_TRUE(f.caixas.empty());
        }
    }
}

TEST(ErrorWindow, AFailedRecordingIsClearedAndStillShown)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        const double dia = db::encodeDate(2024, 3, 5);
        f.pendente(1, dia, "K1", "NFE", "100", "Conta não encontrada");
        // Longer than the table takes: the recording fails after (on some engines) writing the
        // first row.
        f.pendente(1, dia, "K2", "NFE", "101", std::string(2100, 'x'));
        int revisoes = 0;
        testsupport::ModalDriver d;
        d.when<TF_ProcessarContabilizacaoInconsistencia>([&](TF_ProcessarContabilizacaoInconsistencia* s) {
            ++revisoes;
            s->B_Sair->click();
        });
        const Visto v = trata(Fixture::erroContabil());
        EXPECT_EQ(revisoes, 0);
        EXPECT_EQ(v.vezes, 1);
        EXPECT_TRUE(v.memo.startsWith(QStringLiteral("Ocorreu um erro na contabilização"))) << v.memo.toStdString();
        EXPECT_TRUE(v.tecnica.startsWith(widgets::exceptionText(Fixture::erroContabil()) + QStringLiteral("\n\n")));
        EXPECT_EQ(f.linhasGravadas(), 0) << "no half-written recording is left for a later review";
        // Nothing is pending any more: the next accounting error records nothing and shows nothing.
        const Visto depois = trata(Fixture::erroContabil());
        EXPECT_EQ(depois.vezes, 0);
        EXPECT_EQ(revisoes, 0);
    }
}

TEST(ErrorWindow, AnErrorWhileTheWindowIsUpGoesToAMessageBoxAndNeverLoops)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        int respostas = 0;
        bool aindaAberta = false;
        QString memoDurante;
        const Visto v = trata(erroTexto("ORA-00054: resource busy"), [&](TF_Erro* w) {
            widgets::handleException(nullptr, erroTexto("segundo erro: clipboard ocupado"));
            aindaAberta = w->isVisible();
            memoDurante = w->Memo1->toPlainText();
            // A box that raises an error every time it is shown must not make the handler
            // call itself for ever.
            widgets::Dialogs::setMessageAnswer([&](const widgets::MessageRequest&) {
                ++respostas;
                widgets::handleException(nullptr, erroTexto("outro erro"));
                return int(widgets::Ok);
            });
            widgets::handleException(nullptr, erroTexto("terceiro erro"));
        });
        EXPECT_EQ(v.vezes, 1) << "the visible window is never shown again";
        EXPECT_TRUE(aindaAberta);
        EXPECT_EQ(memoDurante, v.memo) << "the window keeps the error being read";
        EXPECT_EQ(f.erro().sMensagemTecnica, QStringLiteral("ORA-00054: resource busy"));
        ASSERT_EQ(f.caixas.size(), 1u);
        EXPECT_EQ(f.caixas[0].type, widgets::MsgType::Error);
        EXPECT_TRUE(f.caixas[0].text.startsWith(QStringLiteral("Ocorreu outro erro enquanto uma mensagem de erro era exibida.")));
        EXPECT_TRUE(f.caixas[0].text.contains(QStringLiteral("segundo erro: clipboard ocupado")));
        EXPECT_GT(respostas, 0);
        EXPECT_LT(respostas, 10);
    }
}

TEST(ErrorWindow, SecretsNeverReachTheScreenTheClipboardOrTheServer)
{
    const std::string segredo = "Pa55-Secreta";
    struct Caso {
        const char* what;
        std::string texto;
    };
    const Caso casos[] = {
        {"role statement", "ORA-01979: missing or invalid password for role\nSET ROLE ORBIS_USER IDENTIFIED BY " + segredo},
        {"quoted role password", "near \"IDENTIFIED BY '" + segredo + "'\": syntax error"},
        {"parameter line", "connect failed: USER NAME=ADMIN; PASSWORD=" + segredo},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(errors::semSegredos(QString::fromStdString(c.texto)).contains(QString::fromStdString(segredo)));
    }
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        const Visto v = trata(erroTexto(casos[0].texto), [](TF_Erro* w) { w->Copiarinformaestcnicas1->trigger(); });
        EXPECT_EQ(v.vezes, 1);
        EXPECT_FALSE(v.memo.contains(QString::fromStdString(segredo)));
        EXPECT_FALSE(v.tecnica.contains(QString::fromStdString(segredo)));
        EXPECT_TRUE(v.tecnica.contains(QStringLiteral("IDENTIFIED BY ***")));
        EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QString::fromStdString(segredo)));

        // Without the error window (before load created it, or after it was released) the
        // handler says it in a message box, masked the same way.
        QPointer<QObject> janela = F_Erro;
        F_Erro = nullptr;
        widgets::handleException(nullptr, erroTexto(casos[0].texto));
        F_Erro = janela;
        ASSERT_EQ(f.caixas.size(), 1u);
        EXPECT_TRUE(f.caixas[0].text.startsWith(QStringLiteral("ORA-01979")));
        EXPECT_FALSE(f.caixas[0].text.contains(QString::fromStdString(segredo)));
    }
}

// Faults the server cannot put into words are told by their kind: a COMMIT whose answer never
// came may have saved or not, and the clerk must check before typing the record again; a
// connection lost anywhere else saved nothing. On the server the COMMIT is a real one, sent on
// a session ended from outside while its transaction was open.
TEST(ErrorWindow, ASaveWhoseOutcomeIsUnknownIsToldApartFromALostConnection)
{
    struct Caso {
        int idioma;
        const char* incerta; // part of the message for the unknown outcome
        const char* perdida; // the message for a plain loss
    };
    const Caso casos[] = {
        {1, "durante a gravação, e não é possível saber se os dados foram gravados.\nFeche o sistema, entre novamente e "
            "confira o registro antes de gravá-lo outra vez.",
         "A conexão com o servidor de banco de dados foi perdida.\nFeche o sistema e entre novamente."},
        {2, "durante la grabación, y no es posible saber si los datos se grabaron.\nCierre el sistema, vuelva a entrar y "
            "verifique el registro antes de grabarlo otra vez.",
         "Se perdió la conexión con el servidor de base de datos.\nCierre el sistema y vuelva a entrar."},
        {3, "while saving, and whether the data was saved cannot be known.\nClose the system, log in again and check the "
            "record before saving it again.",
         "The connection to the database server was lost.\nClose the system and log in again."},
    };
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.idioma);
            Fixture f(m);
            f.dm().siLangDispatcher_Main->setActiveLanguage(c.idioma);
            const auto perdida = std::make_exception_ptr(
                db::DatabaseError(db::ErrorCategory::ConnectionLost, "server closed the connection", "08006", "COMMIT"));
            std::exception_ptr incerta = std::make_exception_ptr(
                db::DatabaseError(db::ErrorCategory::OutcomeUnknown, "lost during COMMIT", "08007", "COMMIT"));
            if (m == Motor::Postgres) {
                db::Database& d = f.dm().Database1;
                d.startTransaction();
                f.exec("delete orbis_fis.inconsistencia_contabilizacao");
                f.banco.encerraPorFora();
                incerta = erroDe([&] { d.commit(); });
                try {
                    std::rethrow_exception(incerta);
                } catch (const db::DatabaseError& e) {
                    EXPECT_EQ(e.category(), db::ErrorCategory::OutcomeUnknown) << e.what();
                } catch (...) {
                    ADD_FAILURE() << "not an engine error";
                }
            }
            const Visto v = trata(incerta);
            EXPECT_EQ(v.vezes, 1);
            EXPECT_TRUE(v.memo.contains(QString::fromUtf8(c.incerta))) << v.memo.toStdString();
            EXPECT_EQ(v.tecnica.toStdString(), widgets::exceptionText(incerta).toStdString());
            EXPECT_EQ(trata(perdida).memo, QString::fromUtf8(c.perdida)) << "its statement was COMMIT, its kind a plain loss";
            EXPECT_TRUE(f.caixas.empty());
        }
    }
}
