/*
 * Gives screen tests a list form and an edit form working on one cached query, and a fixture that
 * creates and fills the table behind them. The list owns the query, its update statements and the
 * data source; the edit form is handed only the source, so what is typed there goes into the
 * list's current row. The list's buttons pass the query to the edit form, which inserts, alters or
 * deletes. The fixture must exist before a list is shown, since it creates the table, and it
 * collects the errors that reach the application handler.
 */
#pragma once
// A small list and edit screen pair over a test table, built the way a business screen is
// built on the framework; fixtures live here, not in the product.

#include "module_fixture.h"
#include "modal_driver.h"

#include "framework/detail_grid2.h"
#include "framework/entry_grid2.h"
#include "widgets/data_controls.h"
#include "widgets/exception_handler.h"

#include <QTest>
#include <QVBoxLayout>

namespace testsupport {

class TF_TesteDetalhe : public TF_DetailGrid2 {
public:
    TF_TesteDetalhe(QWidget* owner, widgets::DataSource* ds)
        : TF_DetailGrid2(owner)
    {
        setCaption(QStringLiteral("Teste Detalhe"));
        auto* v = new QVBoxLayout(clientArea());
        EditCodigo = add(new widgets::DBEdit(clientArea()), QStringLiteral("EditCodigo"), QStringLiteral("TDBEdit"));
        EditNome = add(new widgets::DBEdit(clientArea()), QStringLiteral("EditNome"), QStringLiteral("TDBEdit"));
        Grade = add(new widgets::DBGrid(clientArea()), QStringLiteral("Grade"), QStringLiteral("TDBGrid"));
        for (auto* e : {EditCodigo, EditNome}) v->addWidget(e);
        v->addWidget(Grade);
        EditCodigo->link.dataField = QStringLiteral("CODIGO");
        EditNome->link.dataField = QStringLiteral("NOME");
        EditCodigo->link.setDataSource(ds);
        EditNome->link.setDataSource(ds);
        Grade->setDataSource(ds);
        // This is the field that has the focus again after a save-and-new.
        FirstTabField = EditCodigo;
        // Comes last, so that the creation steps find the controls, their bindings and
        // FirstTabField in place.
        runCreate();
    }
    widgets::DBEdit* EditCodigo;
    widgets::DBEdit* EditNome;
    widgets::DBGrid* Grade;
};

class TF_TesteLista : public TF_EntryGrid2 {
public:
    explicit TF_TesteLista(QWidget* owner = nullptr)
        : TF_EntryGrid2(owner)
    {
        setCaption(QStringLiteral("Teste Lista"));
        Q_Teste.name = "Q_Teste";
        // Posted changes wait in the query until they are applied through Upd_Teste, which is why
        // tests ask updatesPending() after a save.
        Q_Teste.cachedUpdates = true;
        Q_Teste.updateObject = &Upd_Teste;
        Q_Teste.setSql({"SELECT * FROM (", "SELECT CODIGO, NOME, VALOR FROM ORBIS_MAT.T_TELA", "ORDER BY CODIGO", ")"});
        Upd_Teste.insertSql = {"INSERT INTO ORBIS_MAT.T_TELA (CODIGO, NOME, VALOR) VALUES (:CODIGO, :NOME, :VALOR)"};
        // OLD_CODIGO is the key as it was before the edit, so a row whose CODIGO goes from 10 to
        // 15 is still found under 10.
        Upd_Teste.modifySql = {"UPDATE ORBIS_MAT.T_TELA SET CODIGO = :CODIGO, NOME = :NOME, VALOR = :VALOR",
                               "WHERE CODIGO = :OLD_CODIGO"};
        Upd_Teste.deleteSql = {"DELETE FROM ORBIS_MAT.T_TELA WHERE CODIGO = :OLD_CODIGO"};
        DBGrid1 = add(new widgets::DBGrid(clientArea()), QStringLiteral("DBGrid1"), QStringLiteral("TDBGrid"));
        (new QVBoxLayout(clientArea()))->addWidget(DBGrid1);
        DBGrid1->setDataSource(&DS_Teste);
        for (const char* f : {"CODIGO", "NOME", "VALOR"}) {
            widgets::GridColumn c;
            c.fieldName = QString::fromLatin1(f);
            c.title.caption = QString::fromLatin1(f);
            c.width = 120;
            DBGrid1->addColumn(c);
        }
        DBGrid1->OnTitleClick = [this](widgets::GridColumn& c) { OnCliqueTitulo(c); };
        B_Print->setEnabled(true);
        // Has to be assigned before runCreate() at the end of the constructor, which triggers it;
        // until then Detalhe is null.
        OnCreate = [this] {
            FormCreate();
            MainTable = &Q_Teste;
            Detalhe = new TF_TesteDetalhe(this, &DS_Teste);
        };
        B_Novo->OnClick = [this] { Detalhe->NovoRegistro(Q_Teste); };
        B_Altera->OnClick = [this] {
            B_AlteraClick();
            Detalhe->AlteraRegistro(Q_Teste);
        };
        B_Exclui->OnClick = [this] {
            B_ExcluiClick();
            Detalhe->ExcluiRegistro(Q_Teste);
        };
        B_Print->OnClick = [this] {
            // B_PrintClick() takes no argument, so the grid to print must be set first.
            Grid = DBGrid1;
            B_PrintClick();
        };
        runCreate();
    }
    ~TF_TesteLista() override
    {
        // Detalhe is bound to DS_Teste and Q_Teste, so it is deleted here, before those members
        // go; as a child widget it also leaves its parent's list and is not deleted twice.
        runDestroy();
        delete Detalhe;
    }
    db::Query Q_Teste{"Data_Base"};
    db::UpdateSql Upd_Teste;
    widgets::DataSource DS_Teste{nullptr, &Q_Teste};
    widgets::DBGrid* DBGrid1;
    TF_TesteDetalhe* Detalhe = nullptr;
};

// A demo database synchronised as the host would, with the test table and three rows.
struct ScreenFixture : ModuleFixture {
    std::vector<std::string> errors; // what reached the application-wide handler
    ScreenFixture(const std::string& user = "ADMIN")
    {
        // Another user needs a new connection, made before anything is created or synchronised
        // through host.
        if (user != "ADMIN") host = demo.connect(user);
        // The database knows the table as ORBIS_MAT__T_TELA; the screens' statements reach the
        // same table as ORBIS_MAT.T_TELA.
        host->execute("CREATE TABLE ORBIS_MAT__T_TELA (CODIGO NUMBER(10) PRIMARY KEY, NOME VARCHAR(40) NOT NULL, "
                      "VALOR NUMBER(10,2))", {});
        for (int i = 1; i <= 3; ++i)
            host->execute("INSERT INTO ORBIS_MAT__T_TELA VALUES (?, ?, ?)",
                          {db::Value(i * 10), db::Value("Nome " + std::to_string(i * 10)), db::Value(i * 1.5)});
        sync();
        widgets::setApplicationExceptionHandler([this](QObject*, std::exception_ptr e) {
            errors.push_back(widgets::exceptionText(e).toStdString());
        });
    }
    ~ScreenFixture() { widgets::setApplicationExceptionHandler(nullptr); }
    // Reads the table itself, not the list's query, as "10=Nome 10;20=Nome 20;"; VALOR is left
    // out, so a change to it does not show.
    std::string rows()
    {
        auto c = host->query("SELECT CODIGO, NOME FROM ORBIS_MAT__T_TELA ORDER BY CODIGO", {});
        std::string s;
        std::vector<db::Value> r;
        while (c->fetch(r)) s += r[0].asString() + "=" + r[1].asString() + ";";
        return s;
    }
};

// Replaces the whole text by key events and leaves the focus in the field, so the last field typed
// into is still being edited when the caller clicks a button.
inline void type(widgets::DBEdit* e, const QString& text)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

} // namespace testsupport
