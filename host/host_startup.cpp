#include "host_startup.h"

#include "db/error.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host {

namespace {

// 1 Portuguese, 2 Spanish, 3 English, as the module's own texts.
struct Text {
    const char* text[3];
};

const Text& textOf(FaultKind k)
{
    static const Text texts[] = {
        // BadOption
        {{"Opção inválida na linha de comando: %1", "Opción no válida en la línea de comandos: %1",
          "Invalid command-line option: %1"}},
        // BadLanguage
        {{"Idioma inválido: %1.\nUse 1 (português), 2 (espanhol) ou 3 (inglês).",
          "Idioma no válido: %1.\nUse 1 (portugués), 2 (español) o 3 (inglés).",
          "Invalid language: %1.\nUse 1 (Portuguese), 2 (Spanish) or 3 (English)."}},
        // BadCompany
        {{"Código de empresa inválido: %1.\nInforme o código da empresa, um número inteiro maior que zero.",
          "Código de empresa no válido: %1.\nIndique el código de la empresa, un número entero mayor que cero.",
          "Invalid company code: %1.\nGive the company's code, a whole number greater than zero."}},
        // BadUser
        {{"Nenhum usuário informado.", "No se indicó ningún usuario.", "No user given."}},
        // FileMissing
        {{"O arquivo do banco de dados não existe:\n%1", "El archivo de la base de datos no existe:\n%1",
          "The database file does not exist:\n%1"}},
        // FileEmpty
        {{"O arquivo do banco de dados está vazio (0 bytes) e não contém nenhum dado:\n%1",
          "El archivo de la base de datos está vacío (0 bytes) y no contiene ningún dato:\n%1",
          "The database file is empty (0 bytes) and holds no data:\n%1"}},
        // NotADatabase
        {{"O arquivo não é um banco de dados:\n%1", "El archivo no es una base de datos:\n%1",
          "The file is not a database:\n%1"}},
        // Damaged
        {{"O arquivo do banco de dados está danificado e não pode ser lido:\n%1\nRestaure a última cópia de segurança.",
          "El archivo de la base de datos está dañado y no puede leerse:\n%1\nRestaure la última copia de seguridad.",
          "The database file is damaged and cannot be read:\n%1\nRestore the latest backup."}},
        // CannotOpen
        {{"O banco de dados não pôde ser aberto:\n%1", "La base de datos no pudo abrirse:\n%1",
          "The database could not be opened:\n%1"}},
        // LoginRefused
        {{"Entrada recusada para o usuário %1: usuário desconhecido ou senha incorreta.",
          "Entrada rechazada para el usuario %1: usuario desconocido o contraseña incorrecta.",
          "Login refused for user %1: unknown user or wrong password."}},
        // ServerDown
        {{"O servidor de banco de dados não responde.\nConfira se ele está no ar e se o endereço está correto.",
          "El servidor de base de datos no responde.\nCompruebe que esté en marcha y que la dirección sea correcta.",
          "The database server does not answer.\nCheck that it is running and that the address is right."}},
        // ServerRefused
        {{"O servidor de banco de dados recusou a conexão.\nConfira o usuário (%1), a senha e o nome do banco de dados.",
          "El servidor de base de datos rechazó la conexión.\nCompruebe el usuario (%1), la contraseña y el nombre de la base de datos.",
          "The database server refused the connection.\nCheck the user (%1), the password and the database name."}},
    };
    static_assert(std::size(texts) == static_cast<std::size_t>(FaultKind::ServerRefused) + 1, "one text per kind");
    return texts[static_cast<int>(k)];
}

const char* const kTitle[3] = {"Orbis - o programa não pôde ser iniciado", "Orbis - el programa no pudo iniciarse",
                               "Orbis - the program could not start"};
const char* const kTechnical[3] = {"Informações técnicas:", "Información técnica:", "Technical information:"};
const char* const kCopy[3] = {"Copiar informações técnicas", "Copiar información técnica", "Copy technical information"};

int index(int language) { return language >= 1 && language <= 3 ? language - 1 : 0; }
QString u8(const char* s) { return QString::fromUtf8(s); }

// SQLite's primary result codes, as the engine reports them (extended codes keep them in the
// low byte).
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

int sqliteCode(const db::DatabaseError& e)
{
    int code = 0;
    for (char c : e.engineCode()) {
        if (c < '0' || c > '9') return -1;
        code = code * 10 + (c - '0');
        if (code > 0xffffff) return -1;
    }
    return e.engineCode().empty() ? -1 : code & 0xff;
}

} // namespace

StartupFault::StartupFault(FaultKind k, std::string what, const std::string& technical)
    : std::runtime_error(technical)
    , kind(k)
    , subject(std::move(what))
{
}

QString faultMessage(FaultKind kind, const QString& subject, int language)
{
    QString m = u8(textOf(kind).text[index(language)]);
    return m.contains(QLatin1String("%1")) ? m.arg(subject) : m;
}

void checkDatabaseFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw StartupFault(FaultKind::FileMissing, path, "The database file " + path + " does not exist");
    if (!fs::is_regular_file(st))
        throw StartupFault(FaultKind::NotADatabase, path, path + " is not a regular file");
    if (fs::file_size(path, ec) == 0 && !ec)
        throw StartupFault(FaultKind::FileEmpty, path, "The database file " + path + " is empty (0 bytes)");
    // Every file of the embedded engine starts with this; anything else is not ours to open.
    static const char magic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    std::ifstream in(path, std::ios::binary);
    if (!in) return; // unreadable: the engine says why
    char head[16] = {};
    in.read(head, sizeof head);
    if (in.gcount() != sizeof head || !std::equal(head, head + sizeof head, magic))
        throw StartupFault(FaultKind::NotADatabase, path, "The file " + path + " has no database header");
}

StartupFault classifyOpenError(std::exception_ptr e, const std::string& shownDatabase, const std::string& user,
                               bool server)
{
    try {
        std::rethrow_exception(e);
    } catch (const StartupFault& f) {
        return f;
    } catch (const db::DatabaseError& d) {
        const std::string tech = d.what() + (d.engineCode().empty() ? std::string() : " [" + d.engineCode() + "]");
        if (server) {
            if (d.engineCode() == "08001") return {FaultKind::ServerDown, shownDatabase, tech};
            if (d.engineCode() == "08004" || d.category() == db::ErrorCategory::Permission)
                return {FaultKind::ServerRefused, user, tech};
            return {FaultKind::CannotOpen, shownDatabase, tech};
        }
        if (d.category() == db::ErrorCategory::Permission) return {FaultKind::LoginRefused, user, tech};
        switch (sqliteCode(d)) {
        case kSqliteCorrupt: return {FaultKind::Damaged, shownDatabase, tech};
        case kSqliteNotADb: return {FaultKind::NotADatabase, shownDatabase, tech};
        default: return {FaultKind::CannotOpen, shownDatabase, tech}; // SQLITE_CANTOPEN among them
        }
    } catch (const std::exception& x) {
        return {FaultKind::CannotOpen, shownDatabase, x.what()};
    } catch (...) {
        return {FaultKind::CannotOpen, shownDatabase, "unknown error"};
    }
}

void showFault(const QString& message, const QString& technical, int language)
{
    const int i = index(language);
    // One line for a log or whoever started the program from a terminal.
    QString line = message + QStringLiteral(" (") + technical + QLatin1Char(')');
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "orbis-host: %s\n", line.toLocal8Bit().constData());

    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QDialog box;
    box.setObjectName(QStringLiteral("F_FalhaInicio"));
    box.setWindowTitle(u8(kTitle[i]));
    auto* layout = new QVBoxLayout(&box);
    auto* text = new QLabel(message, &box);
    text->setObjectName(QStringLiteral("Mensagem"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    layout->addWidget(new QLabel(u8(kTechnical[i]), &box));
    // The technical text is for support: it can be selected and copied, never edited.
    auto* details = new QPlainTextEdit(technical, &box);
    details->setObjectName(QStringLiteral("Detalhes"));
    details->setReadOnly(true);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details->setMaximumHeight(90);
    layout->addWidget(details);
    auto* buttons = new QHBoxLayout;
    auto* copy = new QPushButton(u8(kCopy[i]), &box);
    copy->setObjectName(QStringLiteral("Copiar"));
    QObject::connect(copy, &QPushButton::clicked, &box, [message, technical] {
        QGuiApplication::clipboard()->setText(message + QStringLiteral("\n\n") + technical);
    });
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    box.resize(520, box.sizeHint().height());
    box.exec();
}

} // namespace host
