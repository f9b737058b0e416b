// Each grid column shows the field it names, whatever the statement behind the grid brings
// and in whatever order: after a reopen with other columns, a switch to another query or a
// change of the grid's own columns, no cell shows another column's value or alignment.

#include "engines.h"

#include "widgets/data_controls.h"

#include <QApplication>
#include <QPixmap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

const char* const kTabela = "SELECT A, B, C FROM ORBIS_MAT.T_GRADE_CAMPOS ORDER BY A";

struct Sessao {
    std::unique_ptr<db::Connection> conn;
    db::Database database{"Data_Base"};
    db::Query q{"Data_Base"};
    db::Query outra{"Data_Base"};
    widgets::DataSource ds{nullptr, &q};
    widgets::DBGrid grid;

    explicit Sessao(testsupport::EngineDb& engine)
        : conn(engine.connect())
    {
        database.attach(conn.get());
        for (const char* nome : {"A", "B", "C", "D"}) {
            widgets::GridColumn c;
            c.fieldName = QString::fromLatin1(nome);
            grid.addColumn(c);
        }
        grid.resize(400, 200);
        grid.setDataSource(&ds);
        q.setSqlText(kTabela);
        q.open();
        grid.show();
    }
    ~Sessao()
    {
        grid.setDataSource(nullptr);
        q.close();
        outra.close();
        database.close();
    }

    // Every cell as the grid shows it, with "<" or ">" for its alignment; rows split by "|".
    std::string celulas()
    {
        QApplication::processEvents();
        (void)grid.grab(); // painting reads the cells too, and must not disturb what follows
        const QAbstractItemModel* m = grid.model();
        std::string s;
        for (int r = 0; r < m->rowCount(); ++r) {
            if (r) s += "|";
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex i = m->index(r, c);
                const int al = m->data(i, Qt::TextAlignmentRole).toInt();
                s += (al & Qt::AlignRight) ? ">" : "<";
                s += m->data(i, Qt::DisplayRole).toString().toStdString() + " ";
            }
        }
        return s;
    }
};

void criaTabela(testsupport::EngineDb& engine)
{
    engine.createTable("CREATE TABLE ORBIS_MAT.T_GRADE_CAMPOS (A NUMBER(6), B VARCHAR2(20), C NUMBER(12,2))");
    testsupport::oracleExec(engine.admin(), "INSERT INTO ORBIS_MAT.T_GRADE_CAMPOS (A, B, C) VALUES (1, 'um', 1.5)");
    testsupport::oracleExec(engine.admin(), "INSERT INTO ORBIS_MAT.T_GRADE_CAMPOS (A, B, C) VALUES (2, 'dois', 2.25)");
}

} // namespace

TEST(GridFields, CellsFollowTheFieldNamedAfterEveryChangeOfFieldsOrColumns)
{
    struct Caso {
        const char* what;
        std::function<void(Sessao&)> muda;
        const char* celulas;
    };
    const std::string outraOrdem = "SELECT C, 'x' AS D, B AS A FROM ORBIS_MAT.T_GRADE_CAMPOS ORDER BY C DESC";
    const Caso casos[] = {
        {"as opened", [](Sessao&) {}, ">1 <um >1,5 < |>2 <dois >2,25 < "},
        {"reopened in place with other columns in another order",
         [&](Sessao& s) { s.q.reopenAs({outraOrdem}); }, "<dois < >2,25 <x |<um < >1,5 <x "},
        {"closed, given another statement and opened",
         [&](Sessao& s) {
             s.q.close();
             s.q.setSqlText(outraOrdem);
             s.q.open();
         },
         "<dois < >2,25 <x |<um < >1,5 <x "},
        {"reopened with its first fields back",
         [&](Sessao& s) {
             s.q.reopenAs({outraOrdem});
             (void)s.celulas();
             s.q.reopenAs({kTabela});
         },
         ">1 <um >1,5 < |>2 <dois >2,25 < "},
        {"the data source switched to another query",
         [&](Sessao& s) {
             s.outra.setSqlText("SELECT B AS D, C AS A FROM ORBIS_MAT.T_GRADE_CAMPOS WHERE A = 2");
             s.outra.open();
             s.ds.setDataSet(&s.outra);
         },
         ">2,25 < < <dois "},
        {"the grid's columns reordered and one hidden",
         [](Sessao& s) {
             auto& cols = s.grid.columns();
             std::swap(cols[0], cols[2]);
             cols[1].visible = false;
             s.grid.columnsChanged();
         },
         ">1,5 >1 < |>2,25 >2 < "},
        {"a column renamed to another field",
         [](Sessao& s) {
             s.grid.columns()[3].fieldName = u"B"_s;
             s.grid.columnsChanged();
         },
         ">1 <um >1,5 <um |>2 <dois >2,25 <dois "},
    };
    for (auto& engine : testsupport::engines()) {
        SCOPED_TRACE(engine->name());
        criaTabela(*engine);
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.what);
            Sessao s(*engine);
            ASSERT_EQ(s.celulas(), ">1 <um >1,5 < |>2 <dois >2,25 < ");
            c.muda(s);
            EXPECT_EQ(s.celulas(), c.celulas);
        }
    }
}
