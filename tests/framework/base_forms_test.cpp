// The single-screen base and the toolkit pieces every screen relies on: Enter handling, Esc,
// the hourglass, data-aware check boxes, radio groups and lookups, and the lazy grid.

#include "screens_fixture.h"

#include "framework/global_form5.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct Tela : TF_Single_Form5 {
    Tela()
    {
        auto* v = new QVBoxLayout(clientArea());
        e1 = new QLineEdit(clientArea());
        e2 = new QLineEdit(clientArea());
        memo = new QPlainTextEdit(clientArea());
        grid = new widgets::DBGrid(clientArea());
        for (QWidget* w : {static_cast<QWidget*>(e1), static_cast<QWidget*>(e2), static_cast<QWidget*>(memo),
                           static_cast<QWidget*>(grid)})
            v->addWidget(w);
        for (const char* c : {"A", "B", "C"}) grid->addColumn(widgets::GridColumn{QString::fromLatin1(c), {}, Qt::AlignLeft, 40, true, nullptr});
        runCreate();
    }
    QLineEdit* e1;
    QLineEdit* e2;
    QPlainTextEdit* memo;
    widgets::DBGrid* grid;
};

void enter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

} // namespace

TEST(SingleForm, EnterMovesOnExceptInGridsAndMultiLineEdits)
{
    Tela t;
    t.show();
    activateNow(&t);
    t.e1->setFocus();
    enter(t.e1);
    EXPECT_EQ(t.focusWidget(), t.e2) << "Enter in a single-line edit moves to the next control";
    EXPECT_TRUE(t.e1->text().isEmpty());

    t.memo->setFocus();
    QTest::keyClicks(t.memo, QStringLiteral("a"));
    enter(t.memo);
    QTest::keyClicks(t.memo, QStringLiteral("b"));
    EXPECT_EQ(t.memo->toPlainText(), QStringLiteral("a\nb")) << "a multi-line edit keeps its Enter";
    EXPECT_EQ(t.focusWidget(), t.memo);

    // In a grid Enter steps to the next column and wraps from the last to the first.
    ScreenFixture f;
    db::Query q("Data_Base");
    q.setSqlText("SELECT CODIGO A, NOME B, VALOR C FROM ORBIS_MAT.T_TELA");
    widgets::DataSource ds(nullptr, &q);
    t.grid->setDataSource(&ds);
    q.open();
    QApplication::processEvents();
    t.grid->setFocus();
    t.grid->setSelectedIndex(1);
    ASSERT_EQ(t.grid->selectedIndex(), 1);
    ASSERT_EQ(QApplication::focusWidget(), t.grid);
    enter(t.grid);
    EXPECT_EQ(t.grid->selectedIndex(), 2);
    enter(t.grid);
    EXPECT_EQ(t.grid->selectedIndex(), 0);
    EXPECT_EQ(t.focusWidget(), t.grid);
}

TEST(SingleForm, EscClosesThroughTheExitButtonAndFollowsItsHandler)
{
    {
        Tela t;
        t.show();
        activateNow(&t);
        t.e1->setFocus();
        QTest::keyClick(t.e1, Qt::Key_Escape);
        EXPECT_FALSE(t.isVisible());
    }
    {
        Tela t;
        int clicks = 0;
        t.B_Sair->OnClick = [&] { ++clicks; }; // a derived screen's own exit handler
        t.show();
        activateNow(&t);
        t.e1->setFocus();
        QTest::keyClick(t.e1, Qt::Key_Escape);
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(t.isVisible());
    }
}

TEST(Toolkit, HourglassIsRestoredWhenTheWorkFails)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    lista.Q_Teste.setSqlText("SELECT CODIGO, NOME, VALOR FROM ORBIS_MAT.T_TELA WHERE NAO_EXISTE = 1");
    widgets::guarded(&lista, [&] { lista.OnCliqueTitulo(lista.DBGrid1->columns()[0]); });
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.errors.size(), 1u) << "the failure reached the handler";
    EXPECT_FALSE(lista.Q_Teste.active());
}

TEST(Toolkit, DataAwareCheckBoxRadioGroupAndLookup)
{
    ScreenFixture f;
    db::Query q("Data_Base");
    q.cachedUpdates = true;
    q.setSqlText("SELECT ID_NOTA_ENTRADA_PARAMETROS, CODIGO_EMPRESA, TOTAL_NOTA, PERMITE_VARIAS_ORDENS_COMPRA, PIS_COFINS "
                 "FROM ORBIS_MAT.NOTA_ENTRADA_PARAMETROS ORDER BY 1");
    q.open();
    widgets::DataSource ds(nullptr, &q);
    db::Query empresas("Data_Base");
    empresas.setSqlText("SELECT CODIGO_EMPRESA, RAZAO_SOCIAL FROM ORBIS_FIS.EMPRESA ORDER BY RAZAO_SOCIAL");
    empresas.open();
    widgets::DataSource dsEmpresas(nullptr, &empresas);

    widgets::DBCheckBox check(QStringLiteral("Várias"));
    check.valueChecked = QStringLiteral("1");
    check.valueUnchecked = QStringLiteral("0");
    check.link.dataField = QStringLiteral("PERMITE_VARIAS_ORDENS_COMPRA");
    check.link.setDataSource(&ds);
    widgets::DBRadioGroup radio(QStringLiteral("PIS/COFINS"));
    radio.setItems({QStringLiteral("Ignorar"), QStringLiteral("Advertência"), QStringLiteral("Obrigatório")},
                   {QStringLiteral("I"), QStringLiteral("A"), QStringLiteral("O")});
    radio.link.dataField = QStringLiteral("PIS_COFINS");
    radio.link.setDataSource(&ds);
    widgets::DBLookupComboBox lookup;
    lookup.listSource = &dsEmpresas;
    lookup.keyField = QStringLiteral("CODIGO_EMPRESA");
    lookup.listField = QStringLiteral("RAZAO_SOCIAL");
    lookup.link.dataField = QStringLiteral("CODIGO_EMPRESA");
    lookup.link.setDataSource(&ds);
    lookup.reloadList();

    q.fieldByName("PERMITE_VARIAS_ORDENS_COMPRA"); // the demo rows exist
    EXPECT_EQ(check.isChecked(), q.fieldByName("PERMITE_VARIAS_ORDENS_COMPRA").asInteger() == 1);
    ASSERT_GE(lookup.currentIndex(), 0);
    EXPECT_EQ(lookup.currentText().toStdString(),
              [&] {
                  db::Query n("Data_Base");
                  n.setSqlText("SELECT RAZAO_SOCIAL FROM ORBIS_FIS.EMPRESA WHERE CODIGO_EMPRESA = " +
                               q.fieldByName("CODIGO_EMPRESA").asString());
                  n.open();
                  return n.field(0).asString();
              }());

    // No value shows as nothing selected; a click writes the item's value and starts the edit.
    q.edit();
    q.fieldByName("PIS_COFINS").clear();
    EXPECT_EQ(radio.itemIndex(), -1);
    q.cancel();
    radio.button(2)->click();
    EXPECT_EQ(q.state(), db::DataSetState::Edit);
    EXPECT_EQ(q.fieldByName("PIS_COFINS").asString(), "O");
    check.click();
    EXPECT_EQ(q.fieldByName("PERMITE_VARIAS_ORDENS_COMPRA").value().kind(), db::Value::Kind::Float)
        << "a number field gets a number";
    lookup.setCurrentIndex(0);
    emit lookup.activated(0);
    EXPECT_EQ(q.fieldByName("CODIGO_EMPRESA").asString(), empresas.valueAt(0, 0).asString());
    q.cancel();
}

TEST(Toolkit, GridReadsRowsAsItScrollsAndNeverSortsThem)
{
    ScreenFixture f;
    for (int i = 100; i < 400; ++i)
        f.host->execute("INSERT INTO ORBIS_MAT__T_TELA VALUES (?, ?, NULL)", {db::Value(i), db::Value("Linha")});
    db::Query q("Data_Base");
    q.pageSize = 50;
    q.setSqlText("SELECT CODIGO, NOME FROM ORBIS_MAT.T_TELA ORDER BY CODIGO DESC");
    widgets::DataSource ds(nullptr, &q);
    widgets::DBGrid grid;
    grid.setDataSource(&ds);
    grid.addColumn(widgets::GridColumn{QStringLiteral("CODIGO"), {QStringLiteral("Código"), Qt::AlignCenter}, Qt::AlignRight, 80, true, nullptr});
    grid.resize(300, 200);
    q.open();
    grid.show();
    QApplication::processEvents();
    EXPECT_EQ(q.fetchedCount(), 50) << "opening reads one page";
    EXPECT_EQ(grid.model()->rowCount(), 50);
    EXPECT_TRUE(grid.model()->canFetchMore({}));
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("399"))
        << "the statement's order";
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Código"));
    grid.scrollToBottom();
    QApplication::processEvents();
    EXPECT_GT(q.fetchedCount(), 50);
    EXPECT_LT(q.fetchedCount(), 303) << "only what scrolling reached";
    grid.setCurrentIndex(grid.model()->index(10, 0));
    EXPECT_EQ(q.recNo(), 10) << "the grid moves the dataset";
}

// A show handler that lets events through may see the clerk's Esc (here: a close) before the
// modal loop runs; the showing must still end instead of waiting on a hidden window.
TEST(Form, CloseWhileTheShowHandlerRunsEndsTheModalShowing)
{
    widgets::Form f;
    bool closedInShow = false;
    f.OnShow = [&] {
        QTimer::singleShot(0, &f, [&] {
            closedInShow = true;
            f.close();
        });
        QApplication::processEvents();
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        timedOut = true;
        f.show(); // a hidden dialog's done() would not reach the loop waiting on it
        f.done(QDialog::Rejected);
    });
    watchdog.start(5000);
    f.showModal();
    EXPECT_TRUE(closedInShow);
    EXPECT_FALSE(timedOut) << "the modal showing hung on a window closed while it was being shown";
    EXPECT_FALSE(f.isVisible());
}
