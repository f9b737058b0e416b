// The module's database as the engine needs to know it: its schemas, the server routines a
// clerk's filter may call, the embedded engine's packages and credential tables, and the
// session settings its packages keep on a PostgreSQL connection. Registered when the library
// loads, before any connection is opened.

#include "db/module_objects.h"

#include "database/sqlite/orbis_packages.h"

#include <utility>

namespace {

struct Registration {
    Registration()
    {
        db::ModuleObjects m;
        m.schemas = {"ORBIS", "ORBIS_FIS", "ORBIS_MAT"};
        // The session's company and rights, the company permission, the text of an error
        // message: they only read.
        m.criterionRoutines = {"ORBIS.PERMISSAO_EMPRESA",      "ORBIS.PKG_ORBIS.GET_EMPRESA",
                               "ORBIS.PKG_ORBIS.GET_NO_INSERT", "ORBIS.PKG_ORBIS.GET_NO_UPDATE",
                               "ORBIS.PKG_ORBIS.GET_NO_DELETE", "ORBIS.PKG_ERRO.MENSAGEM_ERRO"};
        m.defineEmbeddedObjects = &db::server::registerOrbisPackages;
        m.credentialTables = {"ORBIS__USUARIO", "ORBIS__ROLE", "ORBIS__SCHEMA_VERSAO"};
        m.sessionTables = {"ORBIS__ORBIS_SESSION"};
        m.credentialColumn = "SENHA_HASH";
        m.sessionUserHashQuery = "SELECT SENHA_HASH FROM ORBIS__USUARIO WHERE USUARIO = ?";
        m.roleHashQuery = "SELECT SENHA_HASH FROM ORBIS__ROLE WHERE ROLE = ?";
        m.postgresSessionSettings = {"orbis.empresa", "orbis.nls_date_format"};
        db::registerModuleObjects(std::move(m));
    }
};

const Registration registration;

} // namespace
