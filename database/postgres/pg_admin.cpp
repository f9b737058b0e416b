#include "database/postgres/pg_admin.h"
#include "database/admin_steps.h"
#include "database/demo_data.h"
#include "database/schema_tables.h"

#include "db/extension.h"
#include "db/transaction.h"

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>

namespace db {
const char* embeddedPgSql(const char* name);
}

namespace db::pgadmin {

using demo::demoLogo;
using demo::kCompanies;
using demo::kHiddenCompany;
using demo::DemoCompany;

namespace {

constexpr const char* kParametersSequence = "orbis_mat.sq_nota_entrada_parametros";

// Concurrent setups of the same database wait for each other instead of tripping over the
// objects the other one is creating. Any number will do as long as nothing else uses it.
constexpr const char* kSetupLock = "SELECT pg_advisory_xact_lock(739100517);\n";

bool firstFlag(Connection& c, const std::string& sql, const std::vector<Value>& params)
{
    auto cur = c.query(sql, params);
    std::vector<Value> row;
    return cur->fetch(row) && !row.empty() && row[0].asInt() != 0;
}

// All or nothing, inside or outside a transaction of the caller.
template <class F>
void atomically(Connection& c, const char* name, F&& work)
{
    Savepoint unit(c, name);
    work();
    unit.release();
}

// Roles belong to the whole server, so setups of other databases may be changing the same
// role at the same moment; the server then refuses one of the two changes, which is retried.
// An advisory lock cannot keep them apart (it is the database's, not the server's). Each
// change holds the role's row until its setup commits, and each round of a collision lets one
// setup through, so a count of attempts would fail the last of many setups at once: retries go
// on for a while instead, each after a short random wait so that the losers do not collide in
// step again.
template <class F>
void retryingConcurrentChange(F&& change)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        try {
            change();
            return;
        } catch (const DatabaseError& e) {
            const bool concurrent = e.engineCode() == "XX000" || e.engineCode() == "40001"
                || e.engineCode() == "40P01" || e.engineCode() == "23505" || e.engineCode() == "55P03";
            if (!concurrent || std::chrono::steady_clock::now() > deadline) throw;
        }
        const auto spreadMs = static_cast<std::minstd_rand::result_type>(5 * std::min(attempt, 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + jitter() % spreadMs));
    }
}

// "port=5433 user=clerk" or "service=orbis" is meant for the server, yet names neither host
// nor dbname: the administrator is asked to say which database is meant rather than have
// libpq's defaults choose one.
bool namesNoDatabase(const std::string& s)
{
    const auto shown = shownServerName(s);
    if (!shown) usageError("The PostgreSQL connection string could not be read: check its key=value words, or the URI, and"
                           " its quotes (it is not repeated here: it may hold a password)");
    std::size_t first = s.find_first_not_of(" \t\n\r");
    if (s.compare(first, 13, "postgresql://") == 0 || s.compare(first, 11, "postgres://") == 0) return false;
    const std::string words = " " + *shown;
    return words.find(" host=") == std::string::npos && words.find(" hostaddr=") == std::string::npos
        && words.find(" dbname=") == std::string::npos;
}

} // namespace

std::string loginRole(const std::string& user)
{
    const auto b = user.find_first_not_of(" \t");
    if (b == std::string::npos) usageError("No user name given");
    const auto e = user.find_last_not_of(" \t");
    const std::string name = user.substr(b, e - b + 1);
    return ext::hasLowerCase(name) ? name : ext::lowerName(name);
}

std::string describe(Connection& c)
{
    ext::requireServer(c, "Describing a connection");
    PGconn* h = ext::serverHandle(c);
    const auto text = [](const char* s) { return std::string(s ? s : ""); };
    std::string where = text(PQhost(h));
    if (!text(PQport(h)).empty()) where += ":" + text(PQport(h));
    return text(PQdb(h)) + " on " + where + " (server user " + text(PQuser(h)) + ")";
}

void checkAdministrator(Connection& c, bool create)
{
    ext::requireServer(c, "Administering the database");
    auto cur = c.query("SELECT current_database()::text, current_user::text, r.rolsuper::int,"
                       "       coalesce(pg_catalog.pg_get_userbyid(n.nspowner)::text, ''),"
                       "       (n.nspowner IS NULL OR n.nspowner = r.oid OR r.rolsuper)::int,"
                       "       (pg_catalog.to_regclass('orbis.usuario') IS NOT NULL)::int"
                       "  FROM pg_catalog.pg_roles r"
                       "  LEFT JOIN pg_catalog.pg_namespace n ON n.nspname = 'orbis'"
                       " WHERE r.rolname = current_user",
                       {});
    std::vector<Value> row;
    if (!cur->fetch(row) || row.size() < 6) throw DatabaseError(ErrorCategory::Generic, "The server did not say who is connected");
    const std::string database = row[0].asString(), user = row[1].asString(), owner = row[3].asString();
    if (row[4].asInt() == 0)
        throw DatabaseError(ErrorCategory::Permission,
                            "The module's objects in database " + database + " belong to the server user " + owner
                                + ", not to " + user + ": connect as " + owner + " (user= in the connection string)",
                            "42501");
    if (!create && row[5].asInt() == 0)
        throw DatabaseError(ErrorCategory::NoSuchObject,
                            "Database " + database + " has none of the module's tables: create them first", "42P01");
}

std::vector<std::string> createSchema(Connection& c)
{
    ext::requireServer(c, "Creating the schema");
    std::string script = kSetupLock;
    for (const char* name : {"schema", "oracle_compat", "packages", "policies"}) {
        const char* text = embeddedPgSql(name);
        if (!text) throw DatabaseError(ErrorCategory::Generic, std::string("The server script ") + name + " is missing from this build");
        script += text;
        script += '\n';
    }
    std::vector<std::string> added;
    atomically(c, "orbis_create_schema", [&] {
        c.execute(kSetupLock, {});
        if (firstFlag(c, "SELECT (pg_catalog.to_regclass('orbis.schema_versao') IS NOT NULL)::int", {})) {
            auto cur = c.query("SELECT max(versao)::bigint FROM orbis.schema_versao", {});
            std::vector<Value> row;
            if (cur->fetch(row) && !row[0].isNull() && row[0].asInt() > schema::kVersion)
                schema::refuseNewerVersion(row[0].asInt());
        }
        // Columns first: the script's indexes and policies may name the columns an older
        // table lacks.
        added = schema::addMissingColumns(
            schema::tablesOf(embeddedPgSql("schema")),
            [&](const std::string& table) {
                auto cur = c.query("SELECT upper(attname::text) FROM pg_catalog.pg_attribute"
                                   " WHERE attrelid = pg_catalog.to_regclass($1) AND attnum > 0 AND NOT attisdropped",
                                   {Value(table)});
                std::vector<std::string> names;
                std::vector<Value> row;
                while (cur->fetch(row)) names.push_back(row[0].asString());
                return names;
            },
            [&](const std::string& table, const schema::ColumnDef& col) {
                c.execute("ALTER TABLE " + table + " ADD COLUMN " + col.definition, {});
            });
        ext::serverScript(c, script);
        c.execute("INSERT INTO orbis.schema_versao (id, versao) VALUES (1, $1)"
                  " ON CONFLICT (id) DO UPDATE SET versao = excluded.versao",
                  {Value(schema::kVersion)});
    });
    return added;
}

void fillDemoData(Connection& c, const admin::DemoOptions& options)
{
    ext::requireServer(c, "Filling demo data");
    atomically(c, "orbis_demo_data", [&] {
        c.execute(kSetupLock, {});
        const Bytes logo = demoLogo();
        for (const DemoCompany& e : kCompanies)
            c.execute("INSERT INTO orbis_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, cidade, uf, logotipo)"
                      " VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (codigo_empresa) DO NOTHING",
                      {Value(e.code), Value(e.name), Value(e.fantasy), Value(e.cnpj), Value(e.city), Value(e.uf),
                       e.code == 1 ? Value::blob(logo) : Value()});

        setUser(c, "ADMIN", options.userPassword, false, false, false);
        setUser(c, "CONSULTA", options.userPassword, false, true, true);
        c.execute("UPDATE orbis.usuario SET nome = 'Administrador', todas_empresas = 1 WHERE usuario = 'ADMIN'", {});
        c.execute("UPDATE orbis.usuario SET nome = 'Consulta', todas_empresas = 0 WHERE usuario = 'CONSULTA'", {});
        for (const DemoCompany& e : kCompanies)
            if (e.code != kHiddenCompany)
                c.execute("INSERT INTO orbis.usuario_empresa (usuario, codigo_empresa) VALUES ('CONSULTA', $1)"
                          " ON CONFLICT DO NOTHING",
                          {Value(e.code)});

        c.execute("INSERT INTO orbis.config_orbis (id_config, ativa_nota_entrada_unificada, contabilizacao_online,"
                  " casas_decimais_quantidade, casas_decimais_valor, moeda_padrao, data_implantacao)"
                  " VALUES (1, 1, 0, 3, 2, 'BRL', $1) ON CONFLICT (id_config) DO NOTHING",
                  {Value::dateTime(encodeDate(2020, 1, 2))});

        for (const std::vector<Value>& v : demo::parameterRows()) {
            c.execute("INSERT INTO orbis_mat.nota_entrada_parametros (id_nota_entrada_parametros, codigo_empresa,"
                      " total_nota, ordem_compra, titulos, itens, tributacao, rateio_frete, item_falta, item_nao_solicitado,"
                      " item_quantidade, item_valor, prazo, patrimonio, doc_referenciado, valor_combinado,"
                      " mascara_numero_documento, aprovacao_emissao, forma_baixar_divergencia, permite_varias_ordens_compra,"
                      " pis_cofins, consulta_chave_acesso_sefaz, utiliza_console_divergencia)"
                      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19,"
                      " $20, $21, $22, $23) ON CONFLICT DO NOTHING",
                      v);
        }
        // The sequence goes on after the keys the demo rows took, and never goes back.
        c.execute(std::string("SELECT setval('") + kParametersSequence + "', greatest(k.last_value, m.max_id), true)"
                      " FROM " + kParametersSequence + " k,"
                      " (SELECT coalesce(max(id_nota_entrada_parametros), 1)::bigint AS max_id"
                      "    FROM orbis_mat.nota_entrada_parametros) m",
                  {});
        if (!options.rolePassword.empty()) setRolePassword(c, "ORBIS_USER", options.rolePassword);
    });
}

void setRolePassword(Connection& c, const std::string& role, const std::string& password)
{
    ext::requireServer(c, "Setting a role password");
    if (role.find_first_not_of(" \t") == std::string::npos) usageError("No role named");
    if (password.empty()) usageError("An empty role password cannot be stored");
    // Bound as a parameter: the password appears in no statement text and no server log.
    c.execute("SELECT orbis.define_role_password($1, $2)", {Value(role), Value(password)});
}

void setUser(Connection& c, const std::string& user, const std::string& password, bool noInsert,
             bool noUpdate, bool noDelete)
{
    ext::requireServer(c, "Writing a user");
    const std::string role = loginRole(user);
    const std::string ident = ext::quoteIdent(c, role);
    atomically(c, "orbis_set_user", [&] {
        if (!firstFlag(c, "SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname = $1", {Value(role)})) {
            try {
                c.execute("CREATE ROLE " + ident + " LOGIN", {});
            } catch (const DatabaseError& e) {
                // Created meanwhile by the setup of another database.
                if (e.engineCode() != "42710" && e.engineCode() != "23505") throw;
            }
        }
        retryingConcurrentChange([&] {
            if (!firstFlag(c, "SELECT pg_catalog.pg_has_role($1::name, 'orbis_user', 'MEMBER')::int", {Value(role)}))
                c.execute("GRANT orbis_user TO " + ident, {});
        });
        // The server gets a SCRAM verifier computed here, never the password.
        std::string secret = "NULL";
        if (!password.empty()) {
            char* verifier = PQencryptPasswordConn(ext::serverHandle(c), password.c_str(), role.c_str(), "scram-sha-256");
            if (!verifier) usageError("The password could not be encrypted: " + std::string(PQerrorMessage(ext::serverHandle(c))));
            secret = ext::quoteLiteral(c, verifier);
            PQfreemem(verifier);
        }
        retryingConcurrentChange([&] { c.execute("ALTER ROLE " + ident + " PASSWORD " + secret, {}); });
        // A new user sees every company until it is limited through usuario_empresa and
        // todas_empresas; an existing user keeps what it sees.
        c.execute("INSERT INTO orbis.usuario (usuario, no_insert, no_update, no_delete, todas_empresas)"
                  " VALUES (upper($1), $2, $3, $4, 1)"
                  " ON CONFLICT (usuario) DO UPDATE SET no_insert = excluded.no_insert,"
                  " no_update = excluded.no_update, no_delete = excluded.no_delete",
                  {Value(role), Value(noInsert ? 1 : 0), Value(noUpdate ? 1 : 0), Value(noDelete ? 1 : 0)});
    });
}

namespace {

class ServerSteps final : public admin::Steps {
public:
    Dialect engine() const override { return Dialect::Postgres; }

    std::unique_ptr<Connection> open(const std::string& target, admin::AdminOpen mode,
                                     std::vector<std::string>* added) const override
    {
        // The text is not repeated: a connection string may hold a password.
        if (namesNoDatabase(target))
            usageError("The database is written as a PostgreSQL connection string but names neither host= nor dbname=; "
                       "name one of them");
        ConnectParams p;
        p.serverName = target;
        auto c = openConnection(p);
        checkAdministrator(*c, mode == admin::AdminOpen::Create);
        if (mode == admin::AdminOpen::Create) {
            auto columns = pgadmin::createSchema(*c);
            if (added) *added = std::move(columns);
        }
        return c;
    }

    std::string describe(Connection& c, const std::string&) const override { return pgadmin::describe(c); }
    std::string loginName(const std::string& user) const override { return loginRole(user); }
    bool usersAreServerLogins() const override { return true; }
    std::vector<std::string> createSchema(Connection& c) const override { return pgadmin::createSchema(c); }
    void fillDemoData(Connection& c, const admin::DemoOptions& options) const override
    {
        pgadmin::fillDemoData(c, options);
    }
    void setRolePassword(Connection& c, const std::string& role, const std::string& password) const override
    {
        pgadmin::setRolePassword(c, role, password);
    }
    void setUser(Connection& c, const std::string& user, const std::string& password, bool noInsert, bool noUpdate,
                 bool noDelete) const override
    {
        pgadmin::setUser(c, user, password, noInsert, noUpdate, noDelete);
    }
};

} // namespace

} // namespace db::pgadmin

namespace db::admin {

const Steps& serverSteps()
{
    static const pgadmin::ServerSteps steps;
    return steps;
}

} // namespace db::admin
