// Administering the module's database in an embedded database file: its tables, its sequence
// (kept beside the file) and its users and roles, whose password hashes the engine's logins check.

#include "database/admin_steps.h"
#include "database/demo_data.h"
#include "database/schema_tables.h"

#include "db/extension.h"
#include "db/transaction.h"

#include <cstdint>
#include <filesystem>

namespace db {
const char* embeddedSql(const char* nameWithoutExt);
}

namespace db::admin {

using demo::demoLogo;
using demo::kCompanies;
using demo::kHiddenCompany;
using demo::DemoCompany;

namespace {
constexpr const char* kParametersSequence = "ORBIS_MAT.SQ_NOTA_ENTRADA_PARAMETROS";

// All or nothing, inside or outside a transaction of the caller. Outside one, a transaction
// of its own: a savepoint that is rolled back and released still commits, and the engine then
// rewrites the file's first page even when nothing else changed; a refused create must leave
// the file as it found it.
template <class F>
void atomically(Connection& c, const char* name, F&& work)
{
    if (!c.inTransaction()) {
        Transaction unit(c);
        work();
        unit.commit();
        return;
    }
    Savepoint unit(c, name);
    work();
    unit.release();
}

std::vector<std::string> splitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < list.size()) {
        auto end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Nothing is written to a damaged file: what create would add could land on the damaged pages
// and spread the damage, and the file must stay as it is for whoever restores or rescues it.
void refuseDamaged(Connection& c)
{
    std::string finding;
    try {
        auto row = ext::internalRow(c, "PRAGMA integrity_check(1)", {});
        if (row && !row->empty() && (*row)[0].asString() == "ok") return;
        finding = row && !row->empty() ? (*row)[0].asString() : "no answer";
        for (char& ch : finding)
            if (ch == '\n') ch = ' ';
    } catch (const DatabaseError& e) {
        if (e.category() != ErrorCategory::Damaged) throw;
        finding = e.what();
    }
    throw DatabaseError(ErrorCategory::Damaged,
                        "The database file " + ext::embeddedPath(c) + " is damaged (the integrity check found: " + finding
                            + "). Nothing was changed. Restore the latest backup of the file, then run create again.",
                        std::to_string(SQLITE_CORRUPT));
}

class EmbeddedSteps final : public Steps {
public:
    Dialect engine() const override { return Dialect::Sqlite; }

    std::unique_ptr<Connection> open(const std::string& target, AdminOpen mode,
                                     std::vector<std::string>* added) const override
    {
        if (mode == AdminOpen::Existing) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(target, ec))
                throw DatabaseError(ErrorCategory::NoSuchObject, "No database file " + target);
        }
        return createSqliteDatabase(target, added);
    }

    std::string describe(Connection&, const std::string& target) const override { return target; }

    std::string loginName(const std::string& user) const override { return ext::upperName(user); }

    bool usersAreServerLogins() const override { return false; }

    std::vector<std::string> createSchema(Connection& c) const override
    {
        ext::requireEmbedded(c, "Creating the schema");
        const char* script = embeddedSql("schema");
        if (!script) throw DatabaseError(ErrorCategory::Generic, "The schema script is missing from this build");
        refuseDamaged(c);
        std::int64_t start = 1;
        std::vector<std::string> added;
        atomically(c, "ORBIS_CREATE_SCHEMA", [&] {
            auto recorded = ext::internalRow(c, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'ORBIS__SCHEMA_VERSAO'", {});
            if (recorded) {
                auto v = ext::internalRow(c, "SELECT max(VERSAO) FROM ORBIS__SCHEMA_VERSAO", {});
                if (v && !(*v)[0].isNull() && (*v)[0].asInt() > schema::kVersion) schema::refuseNewerVersion((*v)[0].asInt());
            }
            // Columns first: the script's indexes and triggers may name the columns an older
            // table lacks.
            added = schema::addMissingColumns(
                schema::tablesOf(script),
                [&](const std::string& table) {
                    auto row = ext::internalRow(c, "SELECT coalesce(group_concat(upper(name), ','), '') FROM pragma_table_info(?)",
                                                  {Value(table)});
                    return splitNames(row ? (*row)[0].asString() : std::string());
                },
                [&](const std::string& table, const schema::ColumnDef& col) {
                    ext::internalExecute(c, "ALTER TABLE " + table + " ADD COLUMN " + col.definition, {});
                });
            ext::internalScript(c, script);
            ext::internalExecute(c, "INSERT INTO ORBIS__SCHEMA_VERSAO (ID, VERSAO) VALUES (1, ?)"
                              " ON CONFLICT (ID) DO UPDATE SET VERSAO = excluded.VERSAO",
                              {Value(schema::kVersion)});
            auto row = ext::internalRow(c, "SELECT max(ID_NOTA_ENTRADA_PARAMETROS) FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS", {});
            if (row && !(*row)[0].isNull()) start = (*row)[0].asInt() + 1;
        });
        // A database whose sequence file was lost gets a sequence that goes on after the keys
        // already used, never one that starts over.
        ext::createSequences(c);
        ext::defineSequence(c, kParametersSequence, start);
        ext::advanceSequencePast(c, kParametersSequence, start - 1);
        return added;
    }

    void fillDemoData(Connection& c, const DemoOptions& options) const override
    {
        ext::requireEmbedded(c, "Filling demo data");
        std::int64_t lastKey = 0;
        atomically(c, "ORBIS_DEMO_DATA", [&] {
            const Bytes logo = demoLogo();
            for (const DemoCompany& e : kCompanies)
                ext::internalExecute(c, "INSERT OR IGNORE INTO ORBIS_FIS__EMPRESA"
                                  " (CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ, CIDADE, UF, LOGOTIPO)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?)",
                                  {Value(e.code), Value(e.name), Value(e.fantasy), Value(e.cnpj), Value(e.city),
                                   Value(e.uf), e.code == 1 ? Value::blob(logo) : Value()});

            setUser(c, "ADMIN", options.userPassword, false, false, false);
            setUser(c, "CONSULTA", options.userPassword, false, true, true);
            ext::internalExecute(c, "UPDATE ORBIS__USUARIO SET NOME = 'Administrador', TODAS_EMPRESAS = 1 WHERE USUARIO = 'ADMIN'", {});
            ext::internalExecute(c, "UPDATE ORBIS__USUARIO SET NOME = 'Consulta', TODAS_EMPRESAS = 0 WHERE USUARIO = 'CONSULTA'", {});
            for (const DemoCompany& e : kCompanies)
                if (e.code != kHiddenCompany)
                    ext::internalExecute(c, "INSERT OR IGNORE INTO ORBIS__USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES ('CONSULTA', ?)",
                                      {Value(e.code)});

            ext::internalExecute(c, "INSERT OR IGNORE INTO ORBIS__CONFIG_ORBIS"
                              " (ID_CONFIG, ATIVA_NOTA_ENTRADA_UNIFICADA, CONTABILIZACAO_ONLINE, CASAS_DECIMAIS_QUANTIDADE,"
                              "  CASAS_DECIMAIS_VALOR, MOEDA_PADRAO, DATA_IMPLANTACAO)"
                              " VALUES (1, 1, 0, 3, 2, 'BRL', ?)",
                              {Value::dateTime(encodeDate(2020, 1, 2))});

            for (const std::vector<Value>& v : demo::parameterRows()) {
                ext::internalExecute(c, 
                    "INSERT OR IGNORE INTO ORBIS_MAT__NOTA_ENTRADA_PARAMETROS (ID_NOTA_ENTRADA_PARAMETROS, CODIGO_EMPRESA,"
                    " TOTAL_NOTA, ORDEM_COMPRA, TITULOS, ITENS, TRIBUTACAO, RATEIO_FRETE, ITEM_FALTA, ITEM_NAO_SOLICITADO,"
                    " ITEM_QUANTIDADE, ITEM_VALOR, PRAZO, PATRIMONIO, DOC_REFERENCIADO, VALOR_COMBINADO,"
                    " MASCARA_NUMERO_DOCUMENTO, APROVACAO_EMISSAO, FORMA_BAIXAR_DIVERGENCIA, PERMITE_VARIAS_ORDENS_COMPRA,"
                    " PIS_COFINS, CONSULTA_CHAVE_ACESSO_SEFAZ, UTILIZA_CONSOLE_DIVERGENCIA)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    v);
            }
            auto row = ext::internalRow(c, "SELECT max(ID_NOTA_ENTRADA_PARAMETROS) FROM ORBIS_MAT__NOTA_ENTRADA_PARAMETROS", {});
            if (row && !(*row)[0].isNull()) lastKey = (*row)[0].asInt();
            if (!options.rolePassword.empty()) setRolePassword(c, "ORBIS_USER", options.rolePassword);
        });
        ext::advanceSequencePast(c, kParametersSequence, lastKey);
    }

    void setRolePassword(Connection& c, const std::string& role, const std::string& password) const override
    {
        ext::requireEmbedded(c, "Setting a role password");
        const std::string name = ext::upperName(role);
        if (name.empty()) usageError("No role named");
        ext::internalExecute(c, "INSERT INTO ORBIS__ROLE (ROLE, SENHA_HASH) VALUES (?, ?)"
                          " ON CONFLICT (ROLE) DO UPDATE SET SENHA_HASH = excluded.SENHA_HASH",
                          {Value(name), password.empty() ? Value() : Value(ext::passwordHash(password))});
    }

    void setUser(Connection& c, const std::string& user, const std::string& password, bool noInsert,
                 bool noUpdate, bool noDelete) const override
    {
        ext::requireEmbedded(c, "Writing a user");
        const std::string name = ext::upperName(user);
        if (name.find_first_not_of(" \t") == std::string::npos) usageError("No user name given");
        // A new user sees every company until it is limited through ORBIS.USUARIO_EMPRESA and
        // TODAS_EMPRESAS; an existing user keeps what it sees.
        ext::internalExecute(c, "INSERT INTO ORBIS__USUARIO (USUARIO, SENHA_HASH, NO_INSERT, NO_UPDATE, NO_DELETE, TODAS_EMPRESAS)"
                          " VALUES (?, ?, ?, ?, ?, 1)"
                          " ON CONFLICT (USUARIO) DO UPDATE SET SENHA_HASH = excluded.SENHA_HASH,"
                          " NO_INSERT = excluded.NO_INSERT, NO_UPDATE = excluded.NO_UPDATE, NO_DELETE = excluded.NO_DELETE",
                          {Value(name), password.empty() ? Value() : Value(ext::passwordHash(password)),
                           Value(noInsert ? 1 : 0), Value(noUpdate ? 1 : 0), Value(noDelete ? 1 : 0)});
    }
};

} // namespace

const Steps& embeddedSteps()
{
    static const EmbeddedSteps steps;
    return steps;
}

std::unique_ptr<Connection> createSqliteDatabase(const std::string& path, std::vector<std::string>* added)
{
    auto c = ext::openEmbeddedForAdministration(path);
    auto columns = embeddedSteps().createSchema(*c);
    if (added) *added = std::move(columns);
    return c;
}

} // namespace db::admin
