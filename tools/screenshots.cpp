// Takes the README's screenshots: the module's screens on a fresh embedded demo database,
// each brought to the state a clerk would see and grabbed from the running program.
//
//   orbis-screenshots OUTPUT_FOLDER
//
// Run it on a real (virtual) display, as scripts/screenshots.sh does under Xvfb, so the
// pictures show the platform's own rendering.

#include "foundation/data_module.h"
#include "host_session.h"
#include "host_startup.h"
#include "shell/module.h"
#include "errors/processar_contabilizacao_inconsistencia.h"
#include "lookup/pesquisa_global.h"
#include "lookup/pesquisa_global2.h"
#include "lookup/pesquisa_global5.h"
#include "lookup/pesquisa_global5_report.h"
#include "nota_entrada/parametro_nota_entrada.h"
#include "nota_entrada/parametro_nota_entrada_detalhe.h"

#include "db/admin.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "widgets/exception_handler.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString g_out;
int g_failures = 0;

// Waits for a modal window of the class, lets it paint, saves it, then runs `close`.
void whenModal(const char* className, const QString& file, const std::function<void(QWidget*)>& close,
               const std::function<void(QWidget*)>& prepare = {})
{
    auto* poll = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (++*waited > 400) { // 20 s: something else came up
            std::fprintf(stderr, "screenshots: %s never showed (%s is up)\n", className,
                         w ? w->metaObject()->className() : "nothing");
            ++g_failures;
            poll->deleteLater();
            poll->stop();
            while (QWidget* m = QApplication::activeModalWidget()) m->hide();
            return;
        }
        // The host's own windows are plain dialogs known by their object name.
        if (!w || !w->isVisible() || !(w->inherits(className) || w->objectName() == QLatin1String(className))) return;
        poll->stop();
        poll->deleteLater();
        // The platform's answer (the window shown as active) comes well before the grab below.
        w->activateWindow();
        if (prepare) prepare(w);
        QPointer<QWidget> alvo(w);
        QTimer::singleShot(600, w, [=] {
            if (!alvo) return;
            const QString path = g_out + QLatin1Char('/') + file;
            if (!alvo->grab().save(path)) {
                std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
                ++g_failures;
            } else {
                std::printf("%s\n", qPrintable(path));
            }
            close(alvo);
        });
    });
    poll->start(50);
}

std::unique_ptr<db::Connection> session(const std::string& path, const std::string& user)
{
    db::ConnectParams p;
    p.serverName = path;
    p.userName = user;
    auto c = db::openConnection(p);
    host::setSessionContext(*c, 1);
    return c;
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void exec(const std::string& sql)
{
    db::Query q("Data_Base");
    q.setSqlText(sql);
    q.execSql();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orbis-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(g_out);
    QTemporaryDir tmp;
    const std::string path = (tmp.path() + QStringLiteral("/demo.db")).toStdString();
    {
        auto admin = db::admin::createSqliteDatabase(path);
        db::admin::DemoOptions demo;
        // A throwaway database: its role password is made up here and forgotten.
        demo.rolePassword = QString::number(QRandomGenerator::system()->generate64(), 36).toStdString() + "Ss1";
        db::admin::fillDemoData(*admin, demo);
    }
    auto host = session(path, "ADMIN");
    shell::InicializaModulo();
    shell::dbSync(host.get());

    auto* lista = new TF_Parametro_Nota_Entrada();
    lista->show();
    lista->activateWindow();
    wait(500);
    lista->grab().save(g_out + QStringLiteral("/lista.png"));
    std::printf("%s\n", qPrintable(g_out + QStringLiteral("/lista.png")));

    // A new row, as the clerk sees it before choosing anything.
    whenModal("TF_Parametro_Nota_Entrada_Detalhe", QStringLiteral("detalhe-novo.png"), [](QWidget* w) {
        static_cast<TF_DetailGrid2*>(w)->MainTable->cancel();
        static_cast<TF_DetailGrid2*>(w)->B_Sair->click();
    });
    lista->B_Novo->click();

    whenModal("TF_FiltroGlobal", QStringLiteral("filtro.png"), [](QWidget* w) { w->close(); });
    lista->B_Filtro->click();

    // Without a window manager the preview cannot be maximised: it gets a page-sized window.
    whenModal("report::PreviewWindow", QStringLiteral("listagem.png"), [](QWidget* w) { w->close(); },
              [](QWidget* w) {
                  w->setWindowState(Qt::WindowNoState);
                  w->resize(820, 1000);
              });
    lista->B_Print->click();

    // A second row for company 1: the database refuses it and the error window explains.
    whenModal("TF_Erro", QStringLiteral("erro.png"), [](QWidget* w) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w->focusWidget() ? w->focusWidget() : w, &enter);
        if (w->isVisible()) w->hide();
    });
    try {
        exec("insert into orbis_mat.nota_entrada_parametros (id_nota_entrada_parametros, codigo_empresa) "
             "values (900, 1)");
    } catch (...) {
        widgets::handleException(nullptr, std::current_exception());
    }

    // An online-accounting error with inconsistencies waiting: the review screen.
    exec("BEGIN ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia(1, TO_DATE('05/03/2024','DD/MM/YYYY'), "
         "'4711', 'NFE', '000123', 'Conta contábil não encontrada para o CFOP 1102 na empresa 1.'); END;");
    exec("BEGIN ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia(1, TO_DATE('05/03/2024','DD/MM/YYYY'), "
         "'4712', 'NFE', '000124', 'Centro de custo inativo: 3.01.002 (Compras). Ative o centro de custo ou "
         "altere a regra de contabilização do documento.'); END;");
    exec("BEGIN ORBIS_FIS.PKG_INCONSISTENCIA_CONTABIL.adiciona_inconsistencia(2, TO_DATE('06/03/2024','DD/MM/YYYY'), "
         "'4713', 'CTE', '000045', 'Histórico padrão 12 não cadastrado.'); END;");
    // Its printed report too, as a PDF the script turns into a picture.
    whenModal("TF_ProcessarContabilizacaoInconsistencia", QStringLiteral("inconsistencias.png"), [](QWidget* w) {
        if (auto* s = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(w))
            s->SalvaPdf(g_out + QStringLiteral("/relatorio-inconsistencias.pdf"));
        w->close();
    });
    widgets::handleException(nullptr, std::make_exception_ptr(std::runtime_error(
                                          "ORA-20100: CTB_ONLINE - a contabilização on-line encontrou inconsistências")));

    // The search dialogs over the companies, each after a search the way a user types it.
    const QString empresas = QStringLiteral("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CIDADE, UF "
                                            "FROM ORBIS_FIS.EMPRESA");
    auto* p1 = qobject_cast<TF_PesquisaGlobal*>(F_PesquisaGlobal.data());
    p1->Query.setSqlText((empresas + QStringLiteral(" WHERE UPPER(RAZAO_SOCIAL) LIKE :WordSearch")).toStdString());
    p1->ResultField = 1;
    p1->WordSearch = true;
    whenModal("TF_PesquisaGlobal", QStringLiteral("pesquisa.png"), [](QWidget* w) { w->close(); }, [](QWidget* w) {
        auto* d = static_cast<TF_PesquisaGlobal*>(w);
        d->Word_Search->setText(QStringLiteral("ltda"));
        d->B_Pesquisa->click();
    });
    p1->Open();
    whenModal("TF_PesquisaGlobal2", QStringLiteral("pesquisa2.png"), [](QWidget* w) { w->close(); });
    qobject_cast<TF_PesquisaGlobal2*>(F_PesquisaGlobal2.data())->Open(empresas, 1, 2, 1, pgWordSearch);
    whenModal("TF_PesquisaGlobal5", QStringLiteral("pesquisa5.png"), [](QWidget* w) { w->close(); });
    qobject_cast<TF_PesquisaGlobal5*>(F_PesquisaGlobal5.data())
        ->Open(empresas, 1, 4, 1, pgWordSearch, QStringLiteral("RAZAO_SOCIAL"));
    // The multi-select dialog with the active-flag panel: inactive companies in red, both
    // situations shown, two companies ticked.
    auto* p5r = qobject_cast<TF_PesquisaGlobal5Report*>(F_PesquisaGlobal5Report.data());
    p5r->parametrosPesquisa.Sql = QStringLiteral(
        "SELECT 0 SEL, CODIGO_EMPRESA, RAZAO_SOCIAL, CIDADE, UF, "
        "CASE WHEN CODIGO_EMPRESA IN (3, 5) THEN 0 ELSE 1 END ATIVO FROM ORBIS_FIS.EMPRESA");
    p5r->parametrosPesquisa.utilizaMultiplasSelecao = true;
    p5r->parametrosPesquisa.ResultField = 1;
    whenModal("TF_PesquisaGlobal5Report", QStringLiteral("pesquisa5-multipla.png"), [](QWidget* w) { w->close(); },
              [](QWidget* w) {
                  auto* d = static_cast<TF_PesquisaGlobal5Report*>(w);
                  d->chkInativos->click();
                  QAbstractItemModel* m = d->cxGrid1->model();
                  for (int r : {0, 3}) m->setData(m->index(r, 0), Qt::Checked, Qt::CheckStateRole);
                  d->cxGrid1->setCurrentIndex(m->index(1, 2));
              });
    p5r->Open();

    delete lista;

    // The user without update rights opens a row: "&Visualiza", the detail screen locked.
    auto consulta = session(path, "CONSULTA");
    shell::dbSync(consulta.get());
    lista = new TF_Parametro_Nota_Entrada();
    lista->show();
    wait(300);
    lista->Q_Parametro.moveTo(1);
    whenModal("TF_Parametro_Nota_Entrada_Detalhe", QStringLiteral("detalhe-visualiza.png"),
              [](QWidget* w) { static_cast<TF_DetailGrid2*>(w)->B_Sair->click(); });
    lista->B_Altera->click();
    delete lista;

    shell::libExit();
    if (DataModule_Library) DataModule_Library->Database1.close();

    // What the host shows when it cannot start: here, a mistyped database file.
    whenModal("F_FalhaInicio", QStringLiteral("falha-inicio.png"), [](QWidget* w) { w->close(); });
    try {
        host::checkDatabaseFile("/home/compras/orbis/producao.db");
    } catch (const host::StartupFault& f) {
        host::showFault(host::faultMessage(f.kind, QString::fromStdString(f.subject), 1), QString::fromUtf8(f.what()), 1);
    }
    return g_failures == 0 ? 0 : 1;
}
