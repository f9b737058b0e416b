#pragma once
// The module's configuration: what a connection the module opens itself needs, and the
// password of the application role. Nothing of it is built in.
//
// File: $ORBIS_SETTINGS, or <user config folder>/orbis/orbis.ini
//   [connection]  server_name, user_name, password
//   [role]        password
// ORBIS_PASSWORD and ORBIS_ROLE_PASSWORD in the environment take precedence over the file.

#include <QString>

namespace shell {

struct ModuleSettings {
    QString serverName;
    QString userName;
    QString password;
    QString rolePassword;

    static ModuleSettings load();
    static QString filePath();
};

} // namespace shell
