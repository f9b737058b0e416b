// The accounting inconsistency review as the error handler opens it: the recorded rows in
// order, the footer's count (without reading every row), the report's lines, the whole
// description in print, and printing that never previews.

#include "errors_fixture.h"

#include <QDate>
#include <QHeaderView>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace errtest;

namespace {

using Tela = TF_ProcessarContabilizacaoInconsistencia;

QString celula(Tela* s, int row, int col)
{
    auto* m = s->cxGrid1->gridModel();
    return m->data(m->index(row, col), Qt::DisplayRole).toString();
}

// Raises an accounting error and runs `durante` on the review while it is shown, then closes
// it with "Sair". Returns how many times the review and the error window were shown.
std::pair<int, int> revisa(const std::function<void(Tela*)>& durante)
{
    int revisoes = 0, janelas = 0;
    testsupport::ModalDriver d;
    d.when<Tela>([&](Tela* s) {
        ++revisoes;
        if (durante) durante(s);
        s->B_Sair->click();
    });
    d.when<TF_Erro>([&](TF_Erro* w) {
        ++janelas;
        w->SpeedButton1->click();
    });
    widgets::handleException(nullptr, Fixture::erroContabil());
    EXPECT_FALSE(d.timedOut);
    return {revisoes, janelas};
}

QString pdfTexto(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString hojeNoServidor(Fixture& f)
{
    int y, mo, d, h, mi, s;
    db::decodeDateTime(f.scalar("SELECT SYSDATE \"Data\" FROM DUAL").asDateTime(), y, mo, d, h, mi, s);
    return QDate(y, mo, d).toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

TEST(InconsistencyReview, ListsTheRecordedRowsAndClearsThemAfterwards)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        f.erro().sMensagemTecnica = QStringLiteral("anterior");
        f.pendente(2, db::encodeDate(2024, 3, 5), "K3", "NFE", "300", "Centro de custo inválido");
        f.pendente(1, db::encodeDate(2024, 3, 1), "K2", "NFS", "200", "Conta sem vínculo");
        f.pendente(1, db::encodeDate(2024, 3, 1), "K1", "CTE", "100", "Histórico ausente");

        int linhas = -1;
        QStringList vistas, titulos;
        QString rodape, caption;
        bool rodapeAlinhado = false;
        const auto [revisoes, janelas] = revisa([&](Tela* s) {
            linhas = s->cxGrid1->gridModel()->rowCount();
            for (int r = 0; r < linhas; ++r) {
                QStringList cells;
                for (int c = 0; c < 6; ++c) cells << celula(s, r, c);
                vistas << cells.join(QLatin1Char('|'));
            }
            for (int c = 0; c < 6; ++c)
                titulos << s->cxGrid1->gridModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            rodape = s->cxGrid1DBTableView1Footer->text();
            caption = s->windowTitle();
            QHeaderView* h = s->cxGrid1->horizontalHeader();
            rodapeAlinhado = s->cxGrid1DBTableView1Footer->width() == h->sectionSize(0)
                && s->cxGrid1DBTableView1Footer->mapTo(s, QPoint(0, 0)).x()
                    == h->mapTo(s, QPoint(h->sectionViewportPosition(0), 0)).x();
        });
        EXPECT_EQ(revisoes, 1);
        EXPECT_EQ(janelas, 0) << "the error window is not shown in this branch";
        EXPECT_EQ(caption, QStringLiteral("Inconsistências Contábeis"));
        EXPECT_EQ(titulos.join(QLatin1Char(',')), QStringLiteral("Empresa,Data,Chave,Espécie,Documento,Descrição"));
        EXPECT_EQ(linhas, 3);
        // By date, then kind.
        EXPECT_EQ(vistas.join(QLatin1Char('\n')),
                  QStringLiteral("1|01/03/2024|K1|CTE|100|Histórico ausente\n"
                                 "1|01/03/2024|K2|NFS|200|Conta sem vínculo\n"
                                 "2|05/03/2024|K3|NFE|300|Centro de custo inválido"));
        EXPECT_EQ(rodape, QStringLiteral("Total:3"));
        EXPECT_TRUE(rodapeAlinhado) << "the count sits under the first column";
        EXPECT_EQ(f.erro().sMensagemTecnica, QStringLiteral("anterior"));
        EXPECT_EQ(f.linhasGravadas(), 0);
        liberaPendentes();
        EXPECT_TRUE(F_ProcessarContabilizacaoInconsistencia.isNull()) << "released after the error";
        // Nothing is left pending: a second accounting error has nothing to show.
        EXPECT_EQ(revisa({}).first, 0);
    }
}

TEST(InconsistencyReview, FooterCountsWithThousandsSeparatorWithoutReadingEveryRow)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        struct Caso {
            int linhas;
            const char* rodape;
        };
        for (const Caso& c : {Caso{10, "Total:10"}, Caso{1234, "Total:1.234"}}) {
            SCOPED_TRACE(c.linhas);
            Fixture f(m);
            f.gravadas(c.linhas);
            QString rodape;
            int lidas = -1;
            revisa([&](Tela* s) {
                rodape = s->cxGrid1DBTableView1Footer->text();
                lidas = s->Q_Inconsistencia.fetchedCount();
            });
            EXPECT_EQ(rodape, QString::fromLatin1(c.rodape));
            if (c.linhas > 1000) {
                EXPECT_LT(lidas, 500) << "the grid reads rows as it scrolls, not for the count";
            }
            EXPECT_EQ(f.linhasGravadas(), 0);
        }
    }
}

TEST(InconsistencyReview, ReportHeaderLinesFollowTheCurrentCompanyAndServerDate)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        const QString empresa1 =
            QString::fromStdString(f.scalar("select razao_social from orbis_fis.empresa where codigo_empresa = 1").asString());
        struct Caso {
            double empresa;
            QString linha;
        };
        QString esperado1;
        for (QChar ch : empresa1) esperado1 += (ch >= u'a' && ch <= u'z') ? ch.toUpper() : ch;
        for (const Caso& c : {Caso{0, QStringLiteral("<Todas>")}, Caso{-3, QStringLiteral("<Todas>")}, Caso{1, esperado1}}) {
            SCOPED_TRACE(c.empresa);
            f.dm().SetEmpresa(c.empresa);
            Tela s;
            const report::Layout layout = s.Relatorio->prepare();
            ASSERT_EQ(layout.pages.size(), 1u);
            EXPECT_EQ(layout.find(0, QStringLiteral("pplbEmpresa"))->text, c.linha);
            const QString hoje = hojeNoServidor(f);
            EXPECT_EQ(layout.find(0, QStringLiteral("pplbPeriodo"))->text, hoje + QStringLiteral(" a ") + hoje);
        }
        EXPECT_TRUE(f.caixas.empty());
    }
}

TEST(InconsistencyReview, GridShowsTheFirst250CharactersThePrintTheWholeDescriptionWrapped)
{
    for (Motor m : motores()) {
        SCOPED_TRACE(nome(m));
        Fixture f(m);
        f.dm().SetEmpresa(0);
        QString descricao = QStringLiteral("Lancamento rejeitado pela contabilizacao online.\n\nDetalhe:");
        for (int i = 1; i <= 60; ++i) descricao += QStringLiteral(" conta%1").arg(i, 3, 10, QLatin1Char('0'));
        descricao += QStringLiteral(" FIMDODETALHE");
        ASSERT_GT(descricao.size(), 500);
        f.pendente(1, db::encodeDate(2024, 3, 1), "K1", "NFE", "100", descricao.toStdString());
        f.pendente(2, db::encodeDate(2024, 3, 2), "K2", "NFE", "200", "Curta");

        const QString pdf = QString::fromStdString((testsupport::tempDir() / "inconsistencias.pdf").string());
        QString naGrade, noRelatorio;
        double alturaDetalhe = 0, alturaPadrao = 0;
        bool gravou = false;
        QStringList ordem;
        revisa([&](Tela* s) {
            naGrade = celula(s, 0, 5);
            const report::Layout layout = s->Relatorio->prepare();
            const auto memos = layout.findAll(QStringLiteral("ppDBMemo1"));
            if (memos.size() == 2) noRelatorio = memos[0]->text;
            for (const auto& pb : layout.pages.front().bands)
                if (pb.band == s->ppDetailBand1) {
                    if (alturaDetalhe == 0) alturaDetalhe = pb.rect.height();
                    else alturaPadrao = pb.rect.height();
                }
            gravou = s->SalvaPdf(pdf);
        });
        EXPECT_EQ(naGrade, descricao.left(250));
        // Wrapped at blanks: joining the lines gives back the text, blank line included.
        EXPECT_GT(noRelatorio.count(QLatin1Char('\n')), 4);
        EXPECT_TRUE(noRelatorio.contains(QStringLiteral("online.\n\nDetalhe:"))) << noRelatorio.toStdString();
        EXPECT_EQ(QString(noRelatorio).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified(), descricao.simplified());
        EXPECT_GT(alturaDetalhe, alturaPadrao * 4) << "the band grows with the description";
        EXPECT_EQ(alturaPadrao, 14.0) << "3.704 mm";

        ASSERT_TRUE(gravou);
        const QString texto = pdfTexto(pdf);
        EXPECT_TRUE(texto.contains(QStringLiteral("Relação Inconsistências Contabilização"))) << texto.toStdString();
        EXPECT_TRUE(texto.contains(QStringLiteral("<Todas>")));
        EXPECT_TRUE(texto.contains(QStringLiteral("FIMDODETALHE"))) << "the end of the description is printed";
        EXPECT_TRUE(texto.contains(QStringLiteral("conta060")));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Emissão:\\s+\\d\\d/\\d\\d/\\d{4}")).match(texto).hasMatch());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("Pag\\.:\\s+1")).match(texto).hasMatch());
        EXPECT_TRUE(texto.contains(QStringLiteral("Orbis - Sistemas Corporativos - RB")));
    }
}

TEST(InconsistencyReview, PrintGoesThroughThePrintDialogAndNeverPreviews)
{
    Fixture f(Motor::Sqlite);
    f.gravadas(2);
    int previews = 0, dialogos = 0, janelas = 0;
    report::Report::previewHandler() = [&](report::Report&, const report::Layout&) { ++previews; };
    Tela s;
    s.show();
    testsupport::ModalDriver d;
    d.when<QPrintDialog>([&](QPrintDialog* p) {
        ++dialogos;
        p->reject();
    });
    d.when<TF_Erro>([&](TF_Erro* w) {
        ++janelas;
        w->SpeedButton1->click();
    });
    s.B_Imprime->click();
    report::Report::previewHandler() = nullptr;
    EXPECT_FALSE(d.timedOut);
    EXPECT_EQ(dialogos, 1);
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(janelas, 0);
    EXPECT_TRUE(s.isVisible()) << "the screen stays open";
    EXPECT_EQ(s.B_Imprime->text(), QStringLiteral("&Imprime"));
    EXPECT_EQ(s.B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));
}
