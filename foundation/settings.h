#pragma once
// The module's configuration: what a connection the module opens itself needs, and the
// password of the application role. Nothing of it is built in.
//
// File: $ORBIS_SETTINGS, or <user config folder>/orbis/orbis.ini
//   [connection]  server_name, user_name, password
//   [role]        password
//   [filter]      time_limit_seconds: how long a filtered list may keep the database working
//                 before the query is abandoned (default 30; 0: no limit)
// ORBIS_PASSWORD and ORBIS_ROLE_PASSWORD in the environment take precedence over the file.

#include <QString>

namespace foundation {

struct ModuleSettings {
    QString serverName;
    QString userName;
    QString password;
    QString rolePassword;
    int filterTimeLimitSeconds = 30;

    static ModuleSettings load();
    static QString filePath();
};

} // namespace foundation
