#pragma once
// A grid of four columns over a generated table of `tableRows` rows, for the listing and
// preview benchmarks; rows(n) opens the grid's query on the first n rows and reads them all,
// so that what is measured reads rows from memory.

#include "module_fixture.h"

#include "widgets/data_controls.h"

#include <string>

namespace benchsupport {

struct ListingFixture {
    testsupport::ModuleFixture module;
    db::Query q{"Data_Base"};
    widgets::DataSource ds{nullptr, &q};
    widgets::DBGrid grid;
    int current = 0;

    explicit ListingFixture(int tableRows)
    {
        module.sync();
        module.host->execute("CREATE TABLE T_BENCH (CODIGO INTEGER, NOME VARCHAR2(40), VALOR NUMBER(12,2), DATA DATE)", {});
        module.host->execute("BEGIN", {});
        for (int i = 1; i <= tableRows; ++i)
            module.host->execute("INSERT INTO T_BENCH VALUES (?, ?, ?, ?)",
                                 {db::Value(i), db::Value("Fornecedor de teste número " + std::to_string(i)),
                                  db::Value(i * 3.75), db::Value::dateTime(db::encodeDate(2024, 1 + i % 12, 1 + i % 28))});
        module.host->execute("COMMIT", {});
        grid.setDataSource(&ds);
        const struct {
            const char* field;
            const char* caption;
            int width;
            Qt::Alignment align;
        } cols[] = {{"CODIGO", "Código", 60, Qt::AlignRight},
                    {"NOME", "Nome", 300, Qt::AlignLeft},
                    {"VALOR", "Valor", 90, Qt::AlignRight},
                    {"DATA", "Data", 80, Qt::AlignLeft}};
        for (const auto& c : cols) {
            widgets::GridColumn gc;
            gc.fieldName = QString::fromLatin1(c.field);
            gc.title.caption = QString::fromUtf8(c.caption);
            gc.title.alignment = c.align;
            gc.alignment = c.align;
            gc.width = c.width;
            grid.addColumn(gc);
        }
    }

    void rows(int n)
    {
        if (current == n) return;
        q.close();
        q.setSqlText("SELECT CODIGO, NOME, VALOR, DATA FROM T_BENCH WHERE CODIGO <= :n ORDER BY CODIGO");
        q.paramByName("n").setValue(db::Value(n));
        q.open();
        q.fetchAll();
        current = n;
    }
};

} // namespace benchsupport
