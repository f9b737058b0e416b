#include "foundation/settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace foundation {

QString ModuleSettings::filePath()
{
    QString env = qEnvironmentVariable("ORBIS_SETTINGS");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/orbis/orbis.ini");
}

ModuleSettings ModuleSettings::load()
{
    ModuleSettings s;
    QSettings file(filePath(), QSettings::IniFormat);
    s.serverName = file.value(QStringLiteral("connection/server_name")).toString();
    s.userName = file.value(QStringLiteral("connection/user_name")).toString();
    s.password = file.value(QStringLiteral("connection/password")).toString();
    s.rolePassword = file.value(QStringLiteral("role/password")).toString();
    bool ok = false;
    const int limit = file.value(QStringLiteral("filter/time_limit_seconds"), 30).toInt(&ok);
    if (ok && limit >= 0) s.filterTimeLimitSeconds = limit;
    if (qEnvironmentVariableIsSet("ORBIS_PASSWORD")) s.password = qEnvironmentVariable("ORBIS_PASSWORD");
    if (qEnvironmentVariableIsSet("ORBIS_ROLE_PASSWORD")) s.rolePassword = qEnvironmentVariable("ORBIS_ROLE_PASSWORD");
    return s;
}

} // namespace foundation
