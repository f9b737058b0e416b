// Numbers and dates as a Brazilian clerk reads them in a grid, an edit box and a printed
// listing, and types them back into an edit box.

#include "module_fixture.h"

#include "framework/listagem.h"
#include "widgets/data_controls.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using T = db::FieldType;

// One row of every kind of column a list shows, on a grid and an edit box over the same query.
struct Formats : testsupport::ModuleFixture {
    db::Query q{"Data_Base"};
    db::UpdateSql upd;
    widgets::DataSource ds{nullptr, &q};
    widgets::DBGrid grid;

    Formats()
    {
        sync();
        host->execute("CREATE TABLE T_FORMATO (CODIGO INTEGER, VALOR NUMBER(12,2), NOME VARCHAR2(20), DATA DATE)", {});
        host->execute("INSERT INTO T_FORMATO VALUES (?, ?, ?, ?)",
                      {db::Value(1234), db::Value(0.1 + 0.2), db::Value("1.234"),
                       db::Value::dateTime(db::encodeDate(2024, 3, 5))});
        upd.modifySql = {"UPDATE T_FORMATO SET CODIGO = :CODIGO, VALOR = :VALOR WHERE CODIGO = :OLD_CODIGO"};
        q.updateObject = &upd;
        q.setSqlText("SELECT CODIGO, VALOR, NOME, DATA FROM T_FORMATO");
        q.open();
        grid.setDataSource(&ds);
    }
    void column(const char* field, Qt::Alignment alignment = {})
    {
        widgets::GridColumn c;
        c.fieldName = QString::fromLatin1(field);
        c.title.caption = c.fieldName;
        c.alignment = alignment;
        c.width = 90;
        grid.addColumn(c);
    }
    QVariant cell(int column, int role) const { return grid.model()->data(grid.model()->index(0, column), role); }
};

} // namespace

TEST(GridFormat, ValuesReadAsTheClerkWritesThem)
{
    struct Case {
        const char* name;
        db::Value value;
        T type;
        const char* text;
    };
    const Case cases[] = {
        {"float noise is rounded away", db::Value(0.1 + 0.2), T::Float, "0,3"},
        {"decimal comma", db::Value(1.5), T::Float, "1,5"},
        {"whole float without decimals", db::Value(10.0), T::Float, "10"},
        {"negative", db::Value(-2.25), T::BCD, "-2,25"},
        {"small, without exponent", db::Value(1e-7), T::Float, "0,0000001"},
        {"large, without thousands separator", db::Value(123456789.12), T::Float, "123456789,12"},
        {"fifteen significant digits", db::Value(2.0 / 3), T::Float, "0,666666666666667"},
        {"rounding carries into the next digit", db::Value(0.99999999999999989), T::Float, "1"},
        {"beyond fifteen digits, without exponent", db::Value(1e20), T::Float, "100000000000000000000"},
        {"negative zero", db::Value(-0.0), T::Float, "0"},
        {"code as an integer", db::Value(1234), T::Integer, "1234"},
        {"code as a float", db::Value(1234.0), T::Float, "1234"},
        {"long integer code", db::Value(std::int64_t{12345678901234567}), T::LargeInt, "12345678901234567"},
        {"text that looks like a number stays as it is", db::Value("1.5"), T::String, "1.5"},
        {"null", db::Value(), T::Float, ""},
        {"date", db::Value::dateTime(db::encodeDate(2024, 3, 5)), T::Date, "05/03/2024"},
        {"date and time", db::Value::dateTime(db::encodeDateTime(2024, 3, 5, 14, 7, 9)), T::DateTime,
         "05/03/2024 14:07:09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widgets::GridModel::displayText(c.value, c.type).toStdString(), c.text) << c.name;
}

// Numbers stand to the right unless the column chose otherwise; the printed listing aligns
// and writes each value as the grid does.
TEST(GridFormat, NumbersToTheRightUnlessTheColumnChoosesAndTheListingFollows)
{
    Formats f;
    ASSERT_EQ(f.q.fieldByName("CODIGO").dataType(), T::Integer);
    ASSERT_EQ(f.q.fieldByName("VALOR").dataType(), T::Float);
    struct Case {
        const char* field;
        Qt::Alignment chosen;
        Qt::Alignment shown;
        const char* text;
    };
    const Case cases[] = {
        {"CODIGO", {}, Qt::AlignRight, "1234"},
        {"VALOR", {}, Qt::AlignRight, "0,3"},
        {"NOME", {}, Qt::AlignLeft, "1.234"},
        {"DATA", {}, Qt::AlignLeft, "05/03/2024"},
        {"VALOR", Qt::AlignLeft, Qt::AlignLeft, "0,3"},
        {"CODIGO", Qt::AlignHCenter, Qt::AlignHCenter, "1234"},
        {"NOME", Qt::AlignRight, Qt::AlignRight, "1.234"},
    };
    for (const Case& c : cases) f.column(c.field, c.chosen);

    TF_Listagem listing;
    listing.CriaRelatorio(&f.grid);
    const report::Layout layout = listing.prepare();
    ASSERT_EQ(layout.pages.size(), 1u);
    std::vector<const report::PlacedItem*> printed;
    for (const auto& b : layout.pages[0].bands)
        if (b.band == listing.DetailBand1)
            for (const auto& it : b.items) printed.push_back(&it);
    ASSERT_EQ(printed.size(), std::size(cases));

    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.field) + " column " + std::to_string(i));
        const auto alignment = f.cell(i, Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, c.shown);
        EXPECT_TRUE(alignment & Qt::AlignVCenter);
        EXPECT_EQ(f.cell(i, Qt::DisplayRole).toString().toStdString(), c.text);
        EXPECT_EQ(printed[static_cast<std::size_t>(i)]->text.toStdString(), c.text);
        const auto* value = static_cast<const report::DataText*>(printed[static_cast<std::size_t>(i)]->source);
        EXPECT_EQ(value->alignment & Qt::AlignHorizontal_Mask, c.shown);
    }
}

TEST(GridFormat, EditBoxShowsAndTakesTheDecimalComma)
{
    Formats f;
    widgets::DBEdit valor, codigo;
    valor.link.dataField = QStringLiteral("VALOR");
    codigo.link.dataField = QStringLiteral("CODIGO");
    valor.link.setDataSource(&f.ds);
    codigo.link.setDataSource(&f.ds);
    EXPECT_EQ(valor.text(), QStringLiteral("0,3"));
    EXPECT_EQ(codigo.text(), QStringLiteral("1234"));

    auto type = [](widgets::DBEdit& e, const QString& text) {
        e.selectAll();
        if (text.isEmpty()) QTest::keyClick(&e, Qt::Key_Delete);
        else QTest::keyClicks(&e, text);
        e.updateRecord();
    };
    struct Case {
        widgets::DBEdit* edit;
        const char* typed;
        std::optional<db::Value> stored; // nothing: refused as not a number
    };
    const Case cases[] = {
        {&valor, "2,75", db::Value(2.75)},
        {&valor, "2.75", db::Value(2.75)},
        {&valor, "-0,5", db::Value(-0.5)},
        {&valor, "1.234,56", db::Value(1234.56)},
        {&valor, "12.345.678,9", db::Value(12345678.9)},
        {&valor, "", db::Value()},
        {&valor, "1,2,3", std::nullopt},
        {&valor, "1.23,4", std::nullopt},
        {&valor, "1,234.5", std::nullopt},
        {&valor, "inf", std::nullopt},
        {&valor, "abc", std::nullopt},
        {&codigo, "0012", db::Value(12)},
        {&codigo, "12345678901234567", db::Value(std::int64_t{12345678901234567})},
        {&codigo, "7,0", db::Value(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        db::Field& field = f.q.fieldByName(c.edit->link.dataField.toStdString());
        if (c.stored) {
            type(*c.edit, QString::fromUtf8(c.typed));
            EXPECT_EQ(field.value(), *c.stored);
        } else {
            EXPECT_THROW(type(*c.edit, QString::fromUtf8(c.typed)), std::runtime_error);
            EXPECT_EQ(c.edit->text(), QString::fromUtf8(c.typed)) << "the text stays for the user to correct";
        }
        f.q.cancel();
    }

    // The round trip to the database: typed with a comma, stored as the number, shown again.
    type(valor, QStringLiteral("2,75"));
    f.q.post();
    EXPECT_EQ(f.count("SELECT count(*) FROM T_FORMATO WHERE VALOR = 2.75"), 1);
    EXPECT_EQ(valor.text(), QStringLiteral("2,75"));
}
