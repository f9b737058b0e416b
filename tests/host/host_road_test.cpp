// The road a real host takes: its own session code opens the database, loads the built
// module at run time and calls the three exports, while a scripted clerk adds a company's
// parameters with the keyboard and closes the screens. The row is then read back.

#include "damaged_file.h"
#include "engines.h"
#include "host_session.h"
#include "host_startup.h"
#include "modal_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace testsupport;

namespace {

void press(QWidget* window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
}

// A copy of the demo database, with its sequence file, in `dir`.
std::filesystem::path copyOfDemo(const DemoDb& demo, const std::filesystem::path& dir)
{
    auto file = dir / "copy.db";
    std::filesystem::copy_file(demo.path(), file);
    std::filesystem::copy_file(demo.path() + ".seq", dir / "copy.db.seq");
    return file;
}

// The host's options for a Portuguese-speaking clerk of company 5 on `file`.
host::Options clerkOptions(const std::filesystem::path& file)
{
    host::Options o;
    o.database = file.string();
    o.company = 5;
    o.language = 1;
    o.modulePath = ORBIS_MODULE_PATH;
    return o;
}

} // namespace

TEST(HostRoad, ScriptedClerkAddsACompanysParameters)
{
    for (auto& engine : engines()) {
        SCOPED_TRACE(engine->name());
        host::Options o;
        o.database = engine->serverName();
        o.user = "ADMIN";
        o.company = 5; // a company with no parameters yet
        o.language = 1;
        o.modal = true;
        o.modulePath = ORBIS_MODULE_PATH;
        const auto before = oracleRows(engine->admin(), "select count(*) from orbis_mat.nota_entrada_parametros");

        // The clerk waits for each named window to be the active modal one, then acts.
        ModalDriver clerk(30000);
        clerk.inOrder = true;
        QString companyShown;
        clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada"), [](QWidget* list) {
            // A click on the first row puts the keyboard in the list.
            if (auto* grid = list->findChild<QAbstractItemView*>(QStringLiteral("DBGrid1")))
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
            press(list, Qt::Key_Insert); // "&Novo"
        });
        clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada_Detalhe"), [&](QWidget* detail) {
            if (auto* combo = detail->findChild<QWidget*>(QStringLiteral("DBLookupComboBox1")))
                companyShown = combo->property("currentText").toString();
            press(detail, Qt::Key_S, Qt::ControlModifier); // "&Grava"
        });
        clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada"), [](QWidget* list) {
            // The list again, once the detail screen has closed.
            auto* sair = list->findChild<QAbstractButton*>(QStringLiteral("B_Sair"));
            if (sair) QTest::mouseClick(sair, Qt::LeftButton);
        });

        auto conn = host::openHostConnection(o, false);
        EXPECT_EQ(host::runModule(o, *conn), 0);
        EXPECT_FALSE(clerk.timedOut) << "the clerk got stuck at step " << clerk.answered();
        EXPECT_EQ(clerk.pending(), 0u);
        EXPECT_EQ(companyShown, QStringLiteral("( 05) Farmácia Popular do Maranhão Ltda"));

        auto rows = oracleRows(engine->admin(),
                               "select id_nota_entrada_parametros, total_nota, prazo, permite_varias_ordens_compra, "
                               "pis_cofins from orbis_mat.nota_entrada_parametros where codigo_empresa = 5");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_GT(rows[0][0].asInt(), 4) << "the key comes from the sequence, after the demo rows";
        EXPECT_EQ(rows[0][1].asString(), "I");
        EXPECT_EQ(rows[0][2].asString(), "I");
        EXPECT_EQ(rows[0][3].asInt(), 1);
        EXPECT_TRUE(rows[0][4].isNull());
        const auto after = oracleRows(engine->admin(), "select count(*) from orbis_mat.nota_entrada_parametros");
        EXPECT_EQ(after[0][0].asInt(), before[0][0].asInt() + 1);
        EXPECT_TRUE(oracleRows(engine->admin(), "select count(*) from orbis.orbis_session")[0][0].asInt() == 0)
            << "the handover rows were consumed";
    }
}

TEST(HostRoad, ThePasswordInADatabaseStringIsNeverShown)
{
    struct Case {
        const char* given;
        const char* shown;
    };
    const Case cases[] = {
        {"/home/maria/demo.db", "/home/maria/demo.db"},
        // Rebuilt from libpq's own reading: where, then who, then the rest.
        {"host=db dbname=orbis password=s3cr3t user=maria", "host=db dbname=orbis user=maria password=***"},
        {"host=db password = 'it\\'s a \\\\ secret' dbname=orbis", "host=db dbname=orbis password=***"},
        {"postgresql://maria:s3cr3t@db:5432/orbis", "host=db port=5432 dbname=orbis user=maria password=***"},
        {"postgresql://maria@db/orbis?sslmode=require&password=s3cr3t",
         "host=db dbname=orbis user=maria password=*** sslmode=require"},
        {"host=db dbname=passwordless", "host=db dbname=passwordless"},
        {"host=db dbname=orbis\npassword=s3cr3t", "host=db dbname=orbis password=***"},
        {"postgresql://db/orbis?pass%77ord=s3cr3t", "host=db dbname=orbis password=***"},
        {"user=maria password=s3cr3t", "user=maria password=***"},
        {"host=db application_name='a b'", "host=db application_name='a b'"},
        // What libpq cannot read is not shown at all: any part of it may be the password.
        {"host=db password=s3cr3t dbname='orbis", "(uma cadeia de conexão que não pôde ser lida)"},
        {"orbis password=s3cr3t", "(uma cadeia de conexão que não pôde ser lida)"},
        {"postgresql://maria:s3cr3t@db/orbis?nosuch=1", "(uma cadeia de conexão que não pôde ser lida)"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::shownDatabase(c.given), c.shown) << c.given;
}

TEST(HostRoad, OnAReadOnlyFileEveryChangeIsRefusedAsSuch)
{
    DemoDb demo;
    const auto dir = tempDir();
    const auto file = copyOfDemo(demo, dir);
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const auto bytes = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes();
    const host::Options o = clerkOptions(file);

    // The clerk may open the list and a new record as anywhere, and learns on saving that
    // nothing can be saved here; the technical text is at hand as for any error.
    ModalDriver clerk(30000);
    clerk.inOrder = true;
    QString told, copied;
    clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada"), [](QWidget* list) {
        if (auto* grid = list->findChild<QAbstractItemView*>(QStringLiteral("DBGrid1")))
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        press(list, Qt::Key_Insert); // "&Novo"
    });
    clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada_Detalhe"), [](QWidget* detail) {
        press(detail, Qt::Key_S, Qt::ControlModifier); // "&Grava"
    });
    clerk.whenNamed(QStringLiteral("F_Erro"), [&](QWidget* erro) {
        if (auto* memo = erro->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) told = memo->toPlainText();
        if (auto* copy = erro->findChild<QAction*>(QStringLiteral("Copiarinformaestcnicas1"))) copy->trigger();
        copied = QGuiApplication::clipboard()->text();
        if (auto* ok = erro->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) ok->click();
    });
    clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada_Detalhe"), [](QWidget* detail) {
        if (auto* sair = detail->findChild<QAbstractButton*>(QStringLiteral("B_Sair"))) QTest::mouseClick(sair, Qt::LeftButton);
    });
    clerk.when<QMessageBox>([](QMessageBox* ask) { ask->button(QMessageBox::No)->click(); }); // "Deseja gravar?"
    clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada"), [](QWidget* list) {
        if (auto* sair = list->findChild<QAbstractButton*>(QStringLiteral("B_Sair"))) QTest::mouseClick(sair, Qt::LeftButton);
    });
    {
        auto conn = host::openHostConnection(o, false);
        EXPECT_EQ(host::runModule(o, *conn), 0);
    }
    EXPECT_FALSE(clerk.timedOut) << "the clerk got stuck at step " << clerk.answered();
    EXPECT_EQ(clerk.pending(), 0u);
    EXPECT_EQ(told, QStringLiteral("O arquivo do banco de dados é somente leitura: nenhuma alteração pode ser gravada.\n"
                                   "Para alterar os dados, peça ao responsável que libere a gravação no arquivo."));
    EXPECT_TRUE(copied.contains(QStringLiteral("attempt to write a readonly database"))) << copied.toStdString();
    EXPECT_EQ(bytes(), before) << "the file was changed";
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove_all(dir);
}

// Damage the start-up does not reach (the list's table) shows when the list reads it: the
// clerk must hear that the file is damaged and that its backup is needed, not that the
// connection was lost, which would send them to log in again and again.
TEST(HostRoad, OnADamagedFileTheClerkIsToldItIsDamagedAndWhatToDo)
{
    DemoDb demo;
    const auto dir = tempDir();
    const auto file = copyOfDemo(demo, dir);
    damageTable(file.string(), "ORBIS_MAT__NOTA_ENTRADA_PARAMETROS");
    const host::Options o = clerkOptions(file);

    ModalDriver clerk(30000);
    QString told, copied;
    clerk.whenNamed(QStringLiteral("F_Erro"), [&](QWidget* erro) {
        if (auto* memo = erro->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))) told = memo->toPlainText();
        if (auto* copy = erro->findChild<QAction*>(QStringLiteral("Copiarinformaestcnicas1"))) copy->trigger();
        copied = QGuiApplication::clipboard()->text();
        if (auto* ok = erro->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) ok->click();
    });
    clerk.whenNamed(QStringLiteral("F_Parametro_Nota_Entrada"), [](QWidget* list) {
        if (auto* sair = list->findChild<QAbstractButton*>(QStringLiteral("B_Sair"))) QTest::mouseClick(sair, Qt::LeftButton);
    });
    {
        auto conn = host::openHostConnection(o, false);
        host::runModule(o, *conn);
    }
    EXPECT_FALSE(clerk.timedOut) << "the clerk got stuck at step " << clerk.answered();
    EXPECT_EQ(told, QStringLiteral("O arquivo do banco de dados está danificado e parte dos dados não pode ser lida.\n"
                                   "Feche o sistema e avise o responsável pelo banco de dados: ele deve restaurar a "
                                   "última cópia de segurança."));
    EXPECT_TRUE(copied.contains(QStringLiteral("malformed"))) << copied.toStdString();
    std::filesystem::remove_all(dir);
}

TEST(HostRoad, TheStartUpMessageKeepsItsTechnicalTextToCopy)
{
    ModalDriver clerk(15000);
    QString title, copied;
    bool selectable = false, editable = true;
    clerk.whenNamed(QStringLiteral("F_FalhaInicio"), [&](QWidget* box) {
        title = box->windowTitle();
        if (auto* details = box->findChild<QPlainTextEdit*>(QStringLiteral("Detalhes"))) {
            selectable = details->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard);
            editable = !details->isReadOnly();
        }
        if (auto* copy = box->findChild<QAbstractButton*>(QStringLiteral("Copiar"))) QTest::mouseClick(copy, Qt::LeftButton);
        copied = QGuiApplication::clipboard()->text();
        if (auto* ok = box->findChild<QAbstractButton*>(QStringLiteral("OK"))) QTest::mouseClick(ok, Qt::LeftButton);
    });
    const QString message = host::faultMessage(host::FaultKind::Damaged, QStringLiteral("/srv/orbis.db"), 2);
    host::showFault(message, QStringLiteral("database disk image is malformed [11]"), 2);
    EXPECT_EQ(clerk.pending(), 0u);
    EXPECT_EQ(title, QStringLiteral("Orbis - el programa no pudo iniciarse"));
    EXPECT_TRUE(selectable);
    EXPECT_FALSE(editable);
    EXPECT_EQ(copied, message + QStringLiteral("\n\ndatabase disk image is malformed [11]"));
    EXPECT_TRUE(message.startsWith(QStringLiteral("El archivo de la base de datos está dañado"))) << message.toStdString();
}
