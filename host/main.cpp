// The host program: opens the database, hands its connection to the module and asks for the
// incoming-invoice parameters screen, as the ERP host does.
//
//   orbis-host [--database FILE|CONNINFO] [--user NAME] [--language 1|2|3] [--company N]
//              [--modeless] [--module PATH]
//
// Passwords come from the environment only (ORBIS_PASSWORD, ORBIS_ROLE_PASSWORD). Exit codes:
// 0 done (also after Ctrl+C or SIGTERM: the screens close and the module is released), 1 the
// database could not be opened or the module reported an error, 2 a bad option or a module
// that cannot be loaded.

#include "host_session.h"
#include "host_startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <exception>

namespace {

QString defaultDatabase()
{
    const QString dir = qEnvironmentVariable("ORBIS_DATA_DIR",
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/orbis"));
    return dir + QStringLiteral("/demo.db");
}

// A whole number, nothing else around it but blanks.
bool wholeNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

int refuse(const host::StartupFault& f, int language, int exitCode)
{
    host::showFault(host::faultMessage(f.kind, QString::fromStdString(f.subject), language), QString::fromUtf8(f.what()),
                    language);
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    // Progress lines reach a log or a pipe as they happen, not when the program ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orbis-host"));
    QCommandLineParser cmd;
    cmd.setApplicationDescription(QStringLiteral("Host program of the incoming-invoice parameters module"));
    const QCommandLineOption helpOpt = cmd.addHelpOption();
    const QCommandLineOption dbOpt({QStringLiteral("d"), QStringLiteral("database")},
        QStringLiteral("Embedded database file or PostgreSQL connection string (default: the demo database)."),
        QStringLiteral("db"));
    const QCommandLineOption userOpt({QStringLiteral("u"), QStringLiteral("user")}, QStringLiteral("Database user."),
                                     QStringLiteral("name"), QStringLiteral("ADMIN"));
    const QCommandLineOption langOpt({QStringLiteral("l"), QStringLiteral("language")},
        QStringLiteral("1 Portuguese, 2 Spanish, 3 English."), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption companyOpt({QStringLiteral("c"), QStringLiteral("company")},
        QStringLiteral("Current company of the session."), QStringLiteral("code"), QStringLiteral("1"));
    const QCommandLineOption modelessOpt(QStringLiteral("modeless"), QStringLiteral("Show the screen modeless."));
    const QCommandLineOption moduleOpt(QStringLiteral("module"), QStringLiteral("Path of the module library."),
                                       QStringLiteral("path"));
    cmd.addOptions({dbOpt, userOpt, langOpt, companyOpt, modelessOpt, moduleOpt});
    // Signals before anything is shown: Ctrl+C also closes a message about a bad start.
    host::installInterruptHandler();

    using host::FaultKind;
    using host::StartupFault;
    // Until the language itself is known to be good, messages are in Portuguese.
    const bool parsed = cmd.parse(QCoreApplication::arguments());
    int language = 1;
    // Read also when another option is wrong: that message is then in the language asked for.
    if (cmd.isSet(langOpt) && !wholeNumber(cmd.value(langOpt), language)) language = 0;
    if (language < 1 || language > 3) {
        return refuse(StartupFault(FaultKind::BadLanguage, cmd.value(langOpt).toStdString(),
                                   "--language " + cmd.value(langOpt).toStdString()),
                      1, 2);
    }
    if (!parsed) {
        // The message names the options; the parser's own words go to the details.
        QStringList unknown = cmd.unknownOptionNames();
        for (QString& n : unknown) n.prepend(n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"));
        const QString what = unknown.isEmpty() ? cmd.errorText() : unknown.join(QStringLiteral(", "));
        return refuse(StartupFault(FaultKind::BadOption, what.toStdString(), cmd.errorText().toStdString()), language, 2);
    }
    if (cmd.isSet(helpOpt)) cmd.showHelp(0);
    if (!cmd.positionalArguments().isEmpty()) {
        // A connection string written without quotes arrives here in pieces, its password one of them.
        std::string extra;
        for (const QString& a : cmd.positionalArguments())
            extra += (extra.empty() ? "" : " ") + host::shownDatabase(a.toStdString(), language);
        return refuse(StartupFault(FaultKind::BadOption, extra, "unexpected arguments: " + extra), language, 2);
    }

    host::Options o;
    o.language = language;
    if (!wholeNumber(cmd.value(companyOpt), o.company) || o.company <= 0) {
        return refuse(StartupFault(FaultKind::BadCompany, cmd.value(companyOpt).toStdString(),
                                   "--company " + cmd.value(companyOpt).toStdString()),
                      language, 2);
    }
    o.user = cmd.value(userOpt).trimmed().toStdString();
    if (o.user.empty()) return refuse(StartupFault(FaultKind::BadUser, {}, "--user is empty"), language, 2);
    const bool demo = !cmd.isSet(dbOpt);
    o.database = (demo ? defaultDatabase() : cmd.value(dbOpt)).toStdString();
    if (o.database.empty()) return refuse(StartupFault(FaultKind::BadOption, "--database", "--database is empty"), language, 2);
    o.modal = !cmd.isSet(modelessOpt);
    o.modulePath = (cmd.isSet(moduleOpt) ? cmd.value(moduleOpt)
                                         : QCoreApplication::applicationDirPath() + QStringLiteral("/" ORBIS_MODULE_FILE))
                       .toStdString();

    const std::string shown = host::shownDatabase(o.database, language);
    std::unique_ptr<db::Connection> conn;
    try {
        conn = host::openHostConnection(o, demo);
    } catch (...) {
        return refuse(host::classifyOpenError(std::current_exception(), shown, o.user, db::namesServer(o.database)),
                      language, 1);
    }
    std::printf("Database: %s (user %s)\n", shown.c_str(), o.user.c_str());
    try {
        return host::runModule(o, *conn);
    } catch (...) {
        // Only the host's own statements get here (the handover rows): the module's errors
        // stay in the module.
        return refuse(host::classifyOpenError(std::current_exception(), shown, o.user, db::namesServer(o.database)),
                      language, 1);
    }
}
