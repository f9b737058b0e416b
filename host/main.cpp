// The host program: opens the database, hands its connection to the module and asks for the
// incoming-invoice parameters screen, as the ERP host does.
//
//   orbis-host [--database FILE|CONNINFO] [--user NAME] [--language 1|2|3] [--company N]
//              [--modeless] [--module PATH]
//
// Passwords come from the environment only (ORBIS_PASSWORD, ORBIS_ROLE_PASSWORD).

#include "host_session.h"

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

} // namespace

int main(int argc, char** argv)
{
    // Progress lines reach a log or a pipe as they happen, not when the program ends.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orbis-host"));
    QCommandLineParser cmd;
    cmd.setApplicationDescription(QStringLiteral("Host program of the incoming-invoice parameters module"));
    cmd.addHelpOption();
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
    cmd.process(app);

    host::Options o;
    const bool demo = !cmd.isSet(dbOpt);
    o.database = (demo ? defaultDatabase() : cmd.value(dbOpt)).toStdString();
    o.user = cmd.value(userOpt).toStdString();
    o.language = cmd.value(langOpt).toInt();
    o.company = cmd.value(companyOpt).toInt();
    o.modal = !cmd.isSet(modelessOpt);
    o.modulePath = (cmd.isSet(moduleOpt) ? cmd.value(moduleOpt)
                                         : QCoreApplication::applicationDirPath() + QStringLiteral("/" ORBIS_MODULE_FILE))
                       .toStdString();

    try {
        auto conn = host::openHostConnection(o, demo);
        std::printf("Database: %s (user %s)\n", host::shownDatabase(o.database).c_str(), o.user.c_str());
        return host::runModule(o, *conn);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    }
}
