// The list and edit bases through real widgets offscreen, on a fixture screen pair over a
// test table; the database is checked afterwards.

#include "screens_fixture.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {
// Returns a copy, which does not follow later changes to the statement.
std::vector<std::string> lines(const db::Query& q) { return q.sql(); }
} // namespace

// Each user gets a new fixture and list. CONSULTA may add but not delete, and its alter button
// stays enabled under another caption, because the record can still be opened for viewing.
TEST(EntryGrid, PermissionsGiveButtonsCaptionsAndMenus)
{
    struct Case {
        const char* user;
        bool novo, exclui;
        const char* altera;
    };
    for (const Case c : {Case{"ADMIN", true, true, "&Altera"}, Case{"CONSULTA", true, false, "&Visualiza"}}) {
        ScreenFixture f(c.user);
        TF_TesteLista lista;
        lista.show();
        EXPECT_EQ(lista.B_Novo->isEnabled(), c.novo) << c.user;
        EXPECT_EQ(lista.Novo1->isEnabled(), c.novo) << c.user;
        EXPECT_EQ(lista.B_Exclui->isEnabled(), c.exclui) << c.user;
        EXPECT_EQ(lista.Exclui1->isEnabled(), c.exclui) << c.user;
        EXPECT_TRUE(lista.B_Altera->isEnabled()) << c.user;
        EXPECT_EQ(lista.B_Altera->caption(), QString::fromLatin1(c.altera)) << c.user;
        EXPECT_TRUE(lista.Imprime1->isEnabled());
        EXPECT_TRUE(lista.Q_Teste.active());
        // Keys are 10, 20 and 30 in ascending order, so 10 means the query stands on its first
        // row.
        EXPECT_EQ(lista.Q_Teste.fieldByName("CODIGO").asInteger(), 10);
        EXPECT_TRUE(f.errors.empty());
    }
}

// Every question would be answered Yes, so a shortcut that still worked would really delete row
// 10; both the count of questions and the table are checked.
TEST(EntryGrid, DisabledShortcutsDoNothing)
{
    ScreenFixture f("CONSULTA");
    TF_TesteLista lista;
    lista.show();
    // The key press has to reach the grid, so the window is made active and the grid focused
    // first.
    activateNow(&lista);
    lista.DBGrid1->setFocus();
    int confirmations = 0;
    widgets::Dialogs::setMessageAnswer([&](const widgets::MessageRequest&) {
        ++confirmations;
        return int(widgets::Yes);
    });
    QTest::keyClick(lista.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(confirmations, 0) << "Ctrl+Del does nothing when delete is withdrawn";
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;");
}

// Calls the title handler directly with a column, then reads the statement line by line. The first
// click wraps the statement and adds a sort, later clicks replace only that sort.
TEST(EntryGrid, TitleClicksRewriteTheStatement)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    auto& cols = lista.DBGrid1->columns();
    // Copied before the first click, as the yardstick for the rewritten statement: four lines, the
    // first of them "SELECT * FROM (".
    const std::vector<std::string> base = lista.Q_Teste.sql();

    lista.OnCliqueTitulo(cols[1]); // NOME
    ASSERT_EQ(lines(lista.Q_Teste).size(), base.size() + 3);
    EXPECT_EQ(lines(lista.Q_Teste)[0], "SELECT * FROM (" + base[0]);
    EXPECT_EQ(lines(lista.Q_Teste)[base.size()], ") X");
    EXPECT_EQ(lines(lista.Q_Teste)[base.size() + 1], "/* Clausula ORDER BY */");
    EXPECT_EQ(lines(lista.Q_Teste).back(), "ORDER BY \"NOME\" ASC /* ORDER ASC */");
    EXPECT_EQ(lista.ULTIMO_ORDER_BY_Filtro, QStringLiteral("\"NOME\""));
    EXPECT_TRUE(lista.Q_Teste.active());

    lista.OnCliqueTitulo(cols[1]);
    EXPECT_EQ(lines(lista.Q_Teste).size(), base.size() + 3) << "the second click cuts at the marker";
    EXPECT_EQ(lines(lista.Q_Teste).back(), "ORDER BY \"NOME\" DESC /* ORDER DESC */");
    // Descending by name puts "Nome 30" first, so the query was reopened with the new sort and not
    // merely rewritten.
    EXPECT_EQ(lista.Q_Teste.fieldByName("CODIGO").asInteger(), 30);
    lista.OnCliqueTitulo(cols[1]);
    EXPECT_EQ(lines(lista.Q_Teste).back(), "ORDER BY \"NOME\" ASC /* ORDER ASC */");
    // Another column starts ascending, although the same column clicked again would have turned to
    // descending.
    lista.OnCliqueTitulo(cols[0]);
    EXPECT_EQ(lines(lista.Q_Teste).back(), "ORDER BY \"CODIGO\" ASC /* ORDER ASC */");

    // A query that is not the screen's filter query sorts but leaves the remembered sort alone.
    db::Query outra("Data_Base");
    outra.setSqlText("SELECT CODIGO FROM ORBIS_MAT.T_TELA");
    widgets::DataSource ds(nullptr, &outra);
    widgets::DBGrid grade;
    grade.setDataSource(&ds);
    grade.addColumn(widgets::GridColumn{QStringLiteral("CODIGO"), {}, Qt::AlignLeft, 64, true, nullptr});
    // The handler gets only the column and has to find the query through it, so a grid outside the
    // screen can be sorted too.
    lista.OnCliqueTitulo(grade.columns()[0]);
    EXPECT_EQ(outra.sql().back(), "ORDER BY \"CODIGO\" ASC /* ORDER ASC */");
    EXPECT_EQ(lista.ULTIMO_ORDER_BY_Filtro, QStringLiteral("\"CODIGO\""));
}

TEST(EntryGrid, TitleClickAfterAFilter)
{
    ScreenFixture f;
    {
        // With a sort list: the click cuts the filter's sort off at the marker and keeps its criterion.
        TF_TesteLista lista;
        lista.show();
        // The criterion and the sort are set as remembered values and the argument stays empty, so
        // AplicaFiltro() builds the statement from these two alone.
        lista.ULTIMO_CRITERIO_Filtro = QStringLiteral("CODIGO >= 20");
        lista.ULTIMO_ORDER_BY_Filtro = QStringLiteral("NOME");
        lista.AplicaFiltro(QString());
        const std::string filtered = lista.Q_Teste.sqlText();
        // The click cuts at this marker, so the checks below mean nothing unless the filter wrote
        // it.
        ASSERT_NE(filtered.find("/* Clausula ORDER BY */"), std::string::npos) << filtered;
        lista.OnCliqueTitulo(lista.DBGrid1->columns()[0]);
        const std::string s = lista.Q_Teste.sqlText();
        EXPECT_NE(s.find("where (CODIGO >= 20)"), std::string::npos) << s;
        // The search is case-sensitive: the filter writes its sort in lower case and the title
        // click in upper case, so this finds only a leftover of the filter's sort.
        EXPECT_EQ(s.find("order by NOME"), std::string::npos) << s;
        EXPECT_EQ(lista.Q_Teste.sql().back(), "ORDER BY \"CODIGO\" ASC /* ORDER ASC */");
        // CODIGO >= 20 leaves rows 20 and 30, which shows that the criterion survived the new
        // sort.
        EXPECT_EQ(lista.Q_Teste.recordCount(), 2);
    }
    {
        // Without a sort list: the filtered statement is wrapped once more.
        TF_TesteLista lista;
        lista.show();
        lista.ULTIMO_CRITERIO_Filtro = QStringLiteral("CODIGO >= 20");
        lista.AplicaFiltro(QString());
        const QString filtered = QString::fromStdString(lista.Q_Teste.sqlText());
        lista.OnCliqueTitulo(lista.DBGrid1->columns()[0]);
        const QString s = QString::fromStdString(lista.Q_Teste.sqlText());
        // Lines are joined by CR LF, so section 0 is the filtered statement's first line; the
        // wrapped text must begin with the new opening followed directly by it.
        EXPECT_TRUE(s.startsWith(QStringLiteral("SELECT * FROM (") + filtered.section(QStringLiteral("\r\n"), 0, 0))) << s.toStdString();
        EXPECT_EQ(lista.Q_Teste.recordCount(), 2);
    }
}

// The criterion names a column that does not exist, so the filtered query cannot open. The old
// statement must be back, the user told once, and the extra condition passed in not remembered.
TEST(EntryGrid, AplicaFiltroHiddenWithAFailingCriterionChangesNothing)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    const std::string before = lista.Q_Teste.sqlText();
    lista.ULTIMO_CRITERIO_Filtro = QStringLiteral("COLUNA_QUE_NAO_EXISTE = 1");
    // AplicaFiltro() ends by throwing a silent abort, which guarded() takes in as it would for a
    // real event; called bare, it would end the test.
    widgets::guarded(&lista, [&] { lista.AplicaFiltro(QStringLiteral("CODIGO > 0")); });
    EXPECT_EQ(lista.Q_Teste.sqlText(), before);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_TRUE(f.messages[0].text.startsWith(QStringLiteral("Erro no filtro!")));
    EXPECT_TRUE(f.errors.empty()) << "a silent abort never reaches the handler";
    EXPECT_TRUE(lista.ULTIMA_CONDICAO_EXTRA.isEmpty());
}

// Rereads the current row by its key after the table was changed behind the list's back, first
// with the row still there and then with it gone.
TEST(EntryGrid, AtualizaValueFields)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    // Goes straight to the database, so the list still holds "Nome 10" until the refresh.
    f.host->execute("UPDATE ORBIS_MAT__T_TELA SET NOME = 'Mudado lá fora' WHERE CODIGO = 10", {});
    lista.AtualizaValueFields(QStringLiteral("CODIGO"));
    EXPECT_EQ(lista.Q_Teste.fieldByName("NOME").asString(), "Mudado lá fora");
    EXPECT_FALSE(lista.Q_Teste.updatesPending()) << "the refreshed row counts as unchanged";
    EXPECT_EQ(lista.Upd_Teste.modifySql.size(), 2u) << "the modify statement is restored";

    f.host->execute("DELETE FROM ORBIS_MAT__T_TELA WHERE CODIGO = 10", {});
    lista.AtualizaValueFields(QStringLiteral("CODIGO"));
    EXPECT_EQ(lista.Q_Teste.fieldByName("NOME").asString(), "Mudado lá fora") << "a vanished key leaves the row";
    // Finding no row must not leave the query in edit state either.
    EXPECT_EQ(lista.Q_Teste.state(), db::DataSetState::Browse);
}

// The click on B_Novo does not return until the edit screen closes, so the driver is given its
// steps beforehand and plays the user from inside the call. The checks on the table follow
// afterwards.
TEST(DetailGrid, NewRecordSavedThroughTheScreen)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    ModalDriver d;
    bool inserting = false;
    d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* t) {
        // Read before saving, because a saved row is no longer in insert state.
        inserting = t->MainTable->state() == db::DataSetState::Insert;
        type(t->EditCodigo, QStringLiteral("40"));
        type(t->EditNome, QStringLiteral("Quarenta"));
        // No click on B_Sair follows: a successful save closes the screen by itself, and if it did
        // not, the driver would time out.
        t->B_Grava->click();
    });
    lista.B_Novo->click();
    EXPECT_FALSE(d.timedOut);
    EXPECT_TRUE(inserting);
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;40=Quarenta;");
    EXPECT_FALSE(lista.Q_Teste.updatesPending());
    EXPECT_FALSE(lista.Q_Teste.database().inTransaction());
    EXPECT_TRUE(f.errors.empty());
}

TEST(DetailGrid, SaveAndNewThenCancel)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    ModalDriver d;
    bool secondIsNew = false, focusOnFirst = false;
    d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* t) {
        type(t->EditCodigo, QStringLiteral("50"));
        type(t->EditNome, QStringLiteral("Cinquenta"));
        // On the edit screen this button saves the record and starts the next one, so 50 is in the
        // table although B_Grava is never pressed.
        t->B_Novo->click();
        // An empty CODIGO tells the fresh record from the one just saved, which would still show
        // 50.
        secondIsNew = t->MainTable->state() == db::DataSetState::Insert && t->MainTable->fieldByName("CODIGO").isNull();
        focusOnFirst = t->focusWidget() == t->EditCodigo;
        t->B_Sair->click(); // an empty new record closes without asking
    });
    lista.B_Novo->click();
    EXPECT_FALSE(d.timedOut);
    EXPECT_TRUE(secondIsNew);
    EXPECT_TRUE(focusOnFirst);
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;50=Cinquenta;");
    EXPECT_EQ(lista.Q_Teste.state(), db::DataSetState::Browse);
}

// The table's primary key refuses a second 20. The save is tried through both buttons, and each
// failure has to roll back, report its error and leave the record open for correction.
TEST(DetailGrid, RejectedSaveRollsBackAndKeepsTheUsersValues)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    ModalDriver d;
    std::string nome;
    // The starting values are the opposite of what is expected, so a callback that never ran fails
    // the checks.
    bool editing = false, open = false, inTransaction = true, noNewRecord = false;
    d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* t) {
        type(t->EditCodigo, QStringLiteral("20")); // a key that exists
        type(t->EditNome, QStringLiteral("Duplicado"));
        t->B_Novo->click(); // save and new: the save fails, so no new record
        noNewRecord = t->MainTable->fieldByName("CODIGO").asInteger() == 20;
        t->B_Grava->click();
        editing = t->MainTable->state() == db::DataSetState::Insert || t->MainTable->state() == db::DataSetState::Edit;
        nome = t->MainTable->fieldByName("NOME").asString();
        open = t->isVisible();
        inTransaction = t->MainTable->database().inTransaction();
        // Discards the refused record, since leaving with it would raise the question about
        // unsaved changes.
        t->MainTable->cancelUpdates();
        t->B_Sair->click();
    });
    lista.B_Novo->click();
    EXPECT_FALSE(d.timedOut);
    EXPECT_TRUE(noNewRecord);
    EXPECT_TRUE(editing) << "back in edit";
    EXPECT_EQ(nome, "Duplicado") << "the user's values are kept";
    EXPECT_TRUE(open) << "the screen stays open";
    EXPECT_FALSE(inTransaction) << "rolled back";
    ASSERT_EQ(f.errors.size(), 2u) << "both failed saves reached the handler";
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;");
}

// A check before posting may show its own message and then throw db::Abort, which stops the save
// without a second report. The screen must stay open on the unsaved record.
TEST(DetailGrid, SilentAbortFromABeforePostCheck)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    lista.Q_Teste.beforePost = [&](db::Query& q) {
        // Only this name is refused, so any other post goes through the hook untouched.
        if (q.fieldByName("NOME").asString() == "Proibido") {
            widgets::Dialogs::message(QStringLiteral("Nome proibido"), widgets::MsgType::Warning);
            throw db::Abort();
        }
    };
    ModalDriver d;
    bool stillEditing = false;
    d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* t) {
        t->EditNome->setFocus();
        type(t->EditNome, QStringLiteral("Proibido"));
        t->B_Grava->click();
        stillEditing = t->isVisible() && t->MainTable->state() == db::DataSetState::Edit;
        t->MainTable->cancel();
        t->B_Sair->click();
    });
    lista.B_Altera->click();
    EXPECT_FALSE(d.timedOut);
    EXPECT_TRUE(stillEditing);
    EXPECT_TRUE(f.errors.empty()) << "the silent abort never reaches the handler";
    ASSERT_FALSE(f.messages.empty());
    EXPECT_EQ(f.messages[0].text, QStringLiteral("Nome proibido"));
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;");
}

// Runs the three answers to the question asked on leaving with changes, each on new data: Cancel
// stays on the screen, No drops the change, Yes saves it.
TEST(DetailGrid, UnsavedChangesPrompt)
{
    struct Case {
        int answer;
        bool staysOpen;
        const char* rows;
    };
    const Case cases[] = {
        {widgets::Cancel, true, "10=Nome 10;20=Nome 20;30=Nome 30;"},
        {widgets::No, false, "10=Nome 10;20=Nome 20;30=Nome 30;"},
        {widgets::Yes, false, "10=Alterado;20=Nome 20;30=Nome 30;"},
    };
    for (const auto& c : cases) {
        ScreenFixture f;
        TF_TesteLista lista;
        lista.show();
        // Replaces the fixture's own answer function, so this one has to record the request itself
        // for the checks on f.messages below.
        widgets::Dialogs::setMessageAnswer([&](const widgets::MessageRequest& r) {
            f.messages.push_back(r);
            return c.answer;
        });
        ModalDriver d;
        bool open = false;
        d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* t) {
            type(t->EditNome, QStringLiteral("Alterado"));
            QTest::keyClick(t->EditNome, Qt::Key_Escape); // still focused: the typed text counts
            open = t->isVisible();
            if (open) {
                // After Cancel the screen still has to be closed, this time with No, so row 10
                // keeps its name. This answer records nothing, and f.messages[0] remains the first
                // question.
                widgets::Dialogs::setMessageAnswer([](const widgets::MessageRequest&) { return int(widgets::No); });
                t->B_Sair->click();
            }
        });
        lista.B_Altera->click();
        EXPECT_FALSE(d.timedOut);
        EXPECT_EQ(open, c.staysOpen) << c.answer;
        ASSERT_FALSE(f.messages.empty()) << c.answer;
        EXPECT_EQ(f.messages[0].text, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
        EXPECT_EQ(f.messages[0].buttons, widgets::Yes | widgets::No | widgets::Cancel);
        EXPECT_EQ(f.rows(), c.rows) << c.answer;
        EXPECT_EQ(lista.Q_Teste.state(), db::DataSetState::Browse);
    }
}

TEST(DetailGrid, NewRecordWithDefaultsCountsAsChanged)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    // An untouched new record closes without a question; a value set by the hook, here VALOR = 1,
    // is enough to make it count as changed.
    lista.Q_Teste.afterInsert = [](db::Query& q) { q.fieldByName("VALOR").setValue(1.0); };
    ModalDriver d;
    d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* t) { t->B_Sair->click(); });
    lista.B_Novo->click();
    EXPECT_FALSE(d.timedOut);
    ASSERT_EQ(f.messages.size(), 1u) << "defaults make the new record a change worth asking about";
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;") << "OK answered: treated as No here";
}

// Goes through a declined delete, an accepted one and one the database refuses; the list has to
// agree with the table after each.
TEST(DetailGrid, DeleteInATransaction)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    // Positions count from 0, so this is the second row, the one with key 20.
    ASSERT_TRUE(lista.Q_Teste.moveTo(1));
    widgets::Dialogs::setMessageAnswer([](const widgets::MessageRequest&) { return int(widgets::No); });
    lista.B_Exclui->click();
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;") << "declined";
    widgets::Dialogs::setMessageAnswer([](const widgets::MessageRequest&) { return int(widgets::Yes); });
    lista.B_Exclui->click();
    EXPECT_EQ(f.rows(), "10=Nome 10;30=Nome 30;");
    EXPECT_FALSE(lista.Q_Teste.updatesPending());

    // Rejected by the database: rolled back, the record is still in the list.
    f.host->execute("CREATE TRIGGER T_TELA_NO_DELETE BEFORE DELETE ON ORBIS_MAT__T_TELA BEGIN "
                    "SELECT RAISE(ABORT, 'exclusão proibida'); END", {});
    // The Yes answer set above still holds, so the delete of row 10 gets as far as the trigger,
    // which refuses it.
    ASSERT_TRUE(lista.Q_Teste.moveTo(0));
    lista.B_Exclui->click();
    EXPECT_EQ(f.errors.size(), 1u);
    // Rows 10 and 30 are left after the earlier delete; the refused one must be back in the list,
    // with the query standing on it.
    EXPECT_EQ(lista.Q_Teste.fetchedCount(), 2);
    EXPECT_EQ(lista.Q_Teste.fieldByName("CODIGO").asInteger(), 10);
    EXPECT_EQ(f.rows(), "10=Nome 10;30=Nome 30;");
}

// CONSULTA may view and add but not update. Opening a record therefore locks the edit screen and
// saves the state of its controls, and adding a record on the same screen gives those states back.
TEST(DetailGrid, ViewOnlyLockAndItsLifting)
{
    ScreenFixture f("CONSULTA");
    TF_TesteLista lista;
    lista.show();
    auto& t = *lista.Detalhe;
    // The lock would disable this item anyway, so only its state after the lifting shows whether
    // the old state was restored or everything simply enabled.
    t.Modifica1->setEnabled(false); // a state the lock must give back as it was
    ModalDriver d;
    bool locked = false, asked = true;
    d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* s) {
        activateNow(s);
        QApplication::processEvents();
        // The lock covers saving, adding and the grid, while leaving stays possible; EditNome
        // stays enabled, which is why text can be typed below.
        locked = !s->B_Grava->isEnabled() && !s->B_Novo->isEnabled() && s->B_Sair->isEnabled() && !s->Grava1->isEnabled()
            && !s->Novo1->isEnabled() && s->Sair1->isEnabled() && s->Grade->readOnly() && s->EditNome->isEnabled();
        type(s->EditNome, QStringLiteral("So olhando"));
        const auto before = f.messages.size();
        s->B_Sair->click();
        asked = f.messages.size() != before;
    });
    lista.B_Altera->click();
    EXPECT_FALSE(d.timedOut);
    EXPECT_TRUE(locked);
    EXPECT_FALSE(asked) << "a user who may not update is never asked";
    EXPECT_EQ(f.rows(), "10=Nome 10;20=Nome 20;30=Nome 30;") << "the edit is discarded";
    EXPECT_GT(t.savedObjectsCount(), 1);

    // A later new record lifts the lock, back to the states before it.
    ModalDriver d2;
    bool lifted = false;
    d2.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* s) {
        // Everything the lock changed is back, and Modifica1 is still disabled because it was so
        // before.
        lifted = s->B_Grava->isEnabled() && s->Grava1->isEnabled() && !s->Modifica1->isEnabled() && !s->Grade->readOnly();
        s->B_Sair->click();
    });
    lista.B_Novo->click();
    EXPECT_FALSE(d2.timedOut);
    EXPECT_TRUE(lifted);
    // The saved states are dropped once given back, so a later lock starts from the states of that
    // moment.
    EXPECT_EQ(t.savedObjectsCount(), 0);
}

// The edit screen exists as soon as the list is built, so its texts can be checked without showing
// it. Switching the dispatcher must reach a screen that already exists.
TEST(DetailGrid, TranslatorFollowsTheLanguage)
{
    ScreenFixture f;
    TF_TesteLista lista;
    auto& t = *lista.Detalhe;
    f.dm().siLangDispatcher_Main->setActiveLanguage(3);
    EXPECT_EQ(t.Novo1->text(), QStringLiteral("&New"));
    EXPECT_EQ(t.Sair1->text(), QStringLiteral("E&xit"));
    // Under language 3 this item keeps its text while the two above change.
    EXPECT_EQ(t.Grava1->text(), QStringLiteral("&Grava"));
    f.dm().siLangDispatcher_Main->setActiveLanguage(2);
    EXPECT_EQ(t.Adiciona1->text(), QStringLiteral("&Añade"));
    f.dm().siLangDispatcher_Main->setActiveLanguage(9);
    EXPECT_EQ(t.Adiciona1->text(), QStringLiteral("&Añade")) << "out of range: texts stay";
    f.dm().siLangDispatcher_Main->setActiveLanguage(1);
}

// The hook throws when the insert has already begun, so the new row exists and has to be taken out
// again before the error is reported.
TEST(DetailGrid, ANewRowWhosePreparationFailsLeavesNoBlankRow)
{
    ScreenFixture f;
    TF_TesteLista lista;
    lista.show();
    lista.Q_Teste.afterInsert = [](db::Query&) { throw std::runtime_error("Sequence ORBIS_MAT.SQ_TESTE não existe!"); };
    ModalDriver d(2000);
    bool shown = false;
    // The callback is there only for the case that the screen opens: it notes the fact and closes
    // it so that the click can return. With no dialog expected, d.timedOut is not checked.
    d.when<TF_TesteDetalhe>([&](TF_TesteDetalhe* t) {
        shown = true;
        t->close();
    });
    lista.B_Novo->click();
    EXPECT_FALSE(shown) << "the detail screen does not open";
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0], "Sequence ORBIS_MAT.SQ_TESTE não existe!");
    EXPECT_EQ(lista.Q_Teste.state(), db::DataSetState::Browse);
    EXPECT_EQ(lista.Q_Teste.fetchedCount(), 3) << "no blank row left in the list";
    EXPECT_FALSE(lista.Q_Teste.updatesPending());
}
