// The system's packages of schemas ORBIS and ORBIS_FIS, as SQL functions named
// SCHEMA__PACKAGE__NAME. What an Oracle session keeps in package variables (the current
// company, the pending accounting inconsistencies) lives with the connection object, so that,
// as on Oracle, it belongs to one session and survives a rollback.

#include "database/sqlite/orbis_packages.h"

#include "db/extension.h"

#include <any>
#include <cmath>
#include <vector>

namespace db::server {

using ext::connectionOf;
using ext::guarded;
using ext::isNull;
using ext::numberArg;
using ext::resultText;
using ext::textArg;

namespace {

struct PendingInconsistency {
    Value empresa, data, chave, especie, documento, descricao;
};

// The package variables of one session.
struct PackageState {
    Value currentCompany;
    std::vector<PendingInconsistency> pendingInconsistencies;
};

PackageState& stateOf(Connection& c)
{
    std::any& state = ext::sessionState(c);
    if (!state.has_value()) state = PackageState{};
    return std::any_cast<PackageState&>(state);
}

// Our national settings are fixed (see oracle_format.h); the call is kept for the module.
void setNlsParameters(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

void setEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto code = numberArg(argv[0]);
        Value& company = stateOf(connectionOf(ctx)).currentCompany;
        if (!code) company = Value();
        else if (*code == std::trunc(*code) && std::fabs(*code) < 9.0e15)
            company = Value(static_cast<std::int64_t>(*code));
        else company = Value(*code);
        sqlite3_result_null(ctx);
    });
}

void getEmpresa(sqlite3_context* ctx, int, sqlite3_value**)
{
    const Value& v = stateOf(connectionOf(ctx)).currentCompany;
    switch (v.kind()) {
    case Value::Kind::Integer: sqlite3_result_int64(ctx, v.asInt()); break;
    case Value::Kind::Float: sqlite3_result_double(ctx, v.asFloat()); break;
    default: sqlite3_result_null(ctx); break;
    }
}

void userFlag(sqlite3_context* ctx, const char* sql)
{
    guarded(ctx, [&] {
        Connection& c = connectionOf(ctx);
        if (c.userName().empty()) return sqlite3_result_null(ctx);
        auto row = ext::internalRow(c, sql, {Value(c.userName())});
        if (!row || (*row)[0].isNull()) return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, (*row)[0].asInt());
    });
}

void getNoInsert(sqlite3_context* ctx, int, sqlite3_value**)
{
    userFlag(ctx, "SELECT NO_INSERT FROM ORBIS__USUARIO WHERE USUARIO = ?");
}
void getNoUpdate(sqlite3_context* ctx, int, sqlite3_value**)
{
    userFlag(ctx, "SELECT NO_UPDATE FROM ORBIS__USUARIO WHERE USUARIO = ?");
}
void getNoDelete(sqlite3_context* ctx, int, sqlite3_value**)
{
    userFlag(ctx, "SELECT NO_DELETE FROM ORBIS__USUARIO WHERE USUARIO = ?");
}

// A user sees every company when TODAS_EMPRESAS is 1, otherwise those granted in
// ORBIS.USUARIO_EMPRESA. The administrator's connection (no session user) sees all.
void permissaoEmpresa(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        Connection& c = connectionOf(ctx);
        auto code = numberArg(argv[0]);
        if (!code) return sqlite3_result_int64(ctx, 0);
        if (c.userName().empty()) return sqlite3_result_int64(ctx, 1);
        auto row = ext::internalRow(c, 
            "SELECT CASE WHEN U.TODAS_EMPRESAS = 1 OR EXISTS (SELECT 1 FROM ORBIS__USUARIO_EMPRESA P"
            " WHERE P.USUARIO = U.USUARIO AND P.CODIGO_EMPRESA = ?) THEN 1 ELSE 0 END"
            " FROM ORBIS__USUARIO U WHERE U.USUARIO = ?",
            {Value(*code), Value(c.userName())});
        sqlite3_result_int64(ctx, row ? (*row)[0].asInt() : 0);
    });
}

// --- user messages for error texts

std::string lineFrom(const std::string& text, std::size_t pos)
{
    const auto end = text.find_first_of("\r\n", pos);
    std::string s = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(" .");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The column of "NOT NULL constraint failed: TABLE.COLUMN" or of Oracle's
// ("SCHEMA"."TABLE"."COLUMN").
std::string columnAfter(const std::string& text, std::size_t pos)
{
    std::string s = lineFrom(text, pos);
    if (!s.empty() && s.back() == ')') s.pop_back();
    std::string col = s.substr(s.find_last_of('.') == std::string::npos ? 0 : s.find_last_of('.') + 1);
    std::string clean;
    for (char ch : col)
        if (ch != '"' && ch != ' ' && ch != '(' && ch != ')') clean.push_back(ch);
    return clean;
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool nameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || c == '#';
}

// Whether `name` stands in `text` as a whole name, not as part of a longer one.
bool hasName(const std::string& text, const std::string& name)
{
    for (auto p = text.find(name); p != std::string::npos; p = text.find(name, p + 1)) {
        const auto end = p + name.size();
        if ((p == 0 || !nameChar(text[p - 1])) && (end == text.size() || !nameChar(text[end]))) return true;
    }
    return false;
}

// A second parameters row for a company. The embedded engine names the key's column, the
// server and Oracle name the constraint; all three get the same message. A key of several
// columns that merely starts with this one is another key (its column list goes on after a comma).
bool violatesParametrosEmpresaKey(const std::string& up)
{
    if (hasName(up, "NOTA_ENTRADA_PARAMETROS_EMPRESA_UK")) return true;
    const std::string failed = "UNIQUE CONSTRAINT FAILED: ORBIS_MAT__NOTA_ENTRADA_PARAMETROS.CODIGO_EMPRESA";
    const auto p = up.find(failed);
    if (p == std::string::npos) return false;
    const auto end = p + failed.size();
    return end == up.size() || !(nameChar(up[end]) || up[end] == ',');
}

// The name between the first pair of double quotes after `after` (PostgreSQL's constraint
// "x" and column "x"), or empty.
std::string quotedAfter(const std::string& raw, const std::string& up, const char* after)
{
    const auto p = up.find(after);
    if (p == std::string::npos) return {};
    const auto b = p + std::string(after).size();
    const auto e = raw.find('"', b);
    return e == std::string::npos || e == b ? std::string() : raw.substr(b, e - b);
}

// The same rules, in the same order, as the server's orbis.pkg_erro__mensagem_erro: one error
// text gives one message whichever engine is asked. The text may come from either engine or
// from Oracle, so each kind of fault is recognised by what any of them says.
std::string mensagemErro(const std::string& raw)
{
    const std::string up = ext::upperText(raw);
    auto at = [&](const char* what) { return up.find(what); };
    auto has = [&](const char* what) { return at(what) != std::string::npos; };
    // "A ... B" in that order, as the server's ".*" between them.
    auto hasBoth = [&](const char* a, const char* b) {
        const auto p = at(a);
        return p != std::string::npos && up.find(b, p + std::string(a).size()) != std::string::npos;
    };
    const std::string objeto = quotedAfter(raw, up, "CONSTRAINT \"");
    const std::string entreParenteses = objeto.empty() ? std::string() : " (" + objeto + ")";

    if (raw.find_first_not_of(" \t\r\n") == std::string::npos)
        return "Ocorreu um erro não identificado no banco de dados.";
    if (raw.find("O registro foi alterado ou excluído por outro usuário.") != std::string::npos)
        return "O registro foi alterado ou excluído por outro usuário.\n"
               "Feche a tela e abra-a novamente para ver os dados atuais.";
    if (has("DUPLICATE KEY VALUE VIOLATES UNIQUE CONSTRAINT") || has("UNIQUE CONSTRAINT FAILED") || has("ORA-00001")) {
        if (violatesParametrosEmpresaKey(up))
            return "Já existe um registro de parâmetros de nota de entrada para esta empresa.\n"
                   "Altere o registro existente em vez de incluir outro.";
        return "Já existe um registro com estes dados" + entreParenteses + ".\nVerifique os valores informados.";
    }
    if (hasBoth("UPDATE OR DELETE ON TABLE ", " VIOLATES FOREIGN KEY CONSTRAINT") || has("ORA-02292"))
        return "O registro não pode ser excluído ou alterado porque há outros registros ligados a ele" + entreParenteses
            + ".";
    if (has("VIOLATES FOREIGN KEY CONSTRAINT") || has("ORA-02291"))
        return "O valor informado não existe no cadastro relacionado" + entreParenteses
            + ".\nVerifique os valores informados.";
    // The embedded engine does not say which way the link was broken.
    if (has("FOREIGN KEY CONSTRAINT FAILED"))
        return "O registro está relacionado a outro cadastro e a operação não pode ser concluída.\n"
               "Verifique se o registro referenciado existe ou se há registros que dependem deste.";
    if (has("NOT NULL CONSTRAINT FAILED:") || has("ORA-01400") || has("VIOLATES NOT-NULL CONSTRAINT")) {
        std::string col;
        if (has("NOT NULL CONSTRAINT FAILED:")) {
            col = columnAfter(raw, at("NOT NULL CONSTRAINT FAILED:") + 27);
        } else if (has("ORA-01400") && up.find(" INTO ", at("ORA-01400")) != std::string::npos) {
            col = columnAfter(raw, up.find(" INTO ", at("ORA-01400")) + 6);
        } else {
            col = quotedAfter(raw, up, "COLUMN \"");
        }
        if (!col.empty()) return "O campo " + ext::upperText(col) + " é de preenchimento obrigatório.";
        return "Um campo de preenchimento obrigatório não foi informado.";
    }
    if (has("CHECK CONSTRAINT FAILED:") || has("VIOLATES CHECK CONSTRAINT") || has("ORA-02290")) {
        std::string name;
        if (has("CHECK CONSTRAINT FAILED:")) {
            name = lineFrom(raw, at("CHECK CONSTRAINT FAILED:") + 24);
        } else if (has("VIOLATES CHECK CONSTRAINT")) {
            name = quotedAfter(raw, up, "VIOLATES CHECK CONSTRAINT \"");
        } else {
            // ORA-02290: check constraint (SCHEMA.NAME) violated
            const auto open = raw.find('(', at("ORA-02290"));
            const auto close = open == std::string::npos ? open : raw.find(')', open);
            if (close != std::string::npos) name = columnAfter(raw.substr(0, close), open + 1);
        }
        const std::string nameUp = ext::upperText(name);
        if (endsWith(nameUp, ext::kLengthConstraintSuffix))
            return "O valor informado é maior que o permitido para o campo "
                + name.substr(0, name.size() - std::string(ext::kLengthConstraintSuffix).size()) + ".";
        if (endsWith(nameUp, "_CK"))
            return "O valor informado para o campo " + name.substr(0, name.size() - 3) + " não é permitido.";
        return "Um dos valores informados não é permitido" + (name.empty() ? std::string() : " (" + name + ")")
            + ".\nVerifique os valores informados.";
    }
    if (has("VALUE TOO LONG FOR TYPE") || has("NUMERIC FIELD OVERFLOW") || has("STRING OR BLOB TOO BIG")
        || has("VALUE TOO LARGE") || has("ORA-12899") || has("ORA-01438"))
        return "Um dos valores informados é maior do que o campo permite.\n"
               "Verifique os valores informados.";
    if (has("LOCK TIMEOUT") || has("COULD NOT OBTAIN LOCK") || has("DATABASE IS LOCKED") || has("DATABASE TABLE IS LOCKED")
        || has("ORA-00054") || has("ORA-00060") || has("ORA-30006"))
        return "O registro está em uso por outro usuário.\n"
               "Aguarde alguns instantes e tente novamente.";
    if (has("DATABASE OR DISK IS FULL") || has("COULD NOT EXTEND FILE") || has("NO SPACE LEFT ON DEVICE")
        || has("ORA-01653") || has("ORA-01654"))
        return "Não há espaço disponível no banco de dados.\n"
               "Avise o administrador do sistema.";
    if (has("SERVER CLOSED THE CONNECTION") || has("NO CONNECTION TO THE SERVER") || has("TERMINATING CONNECTION")
        || has("COULD NOT RECEIVE DATA FROM SERVER") || hasBoth("CONNECTION TO SERVER ", " FAILED")
        || has("CONNECTION LOST") || has("DISK I/O ERROR") || has("UNABLE TO OPEN DATABASE")
        || has("FILE IS NOT A DATABASE") || has("DISK IMAGE IS MALFORMED") || has("ORA-03113") || has("ORA-03114")
        || has("ORA-03135") || has("ORA-12541") || has("ORA-12560"))
        return "A conexão com o banco de dados foi perdida.\n"
               "Feche o sistema e entre novamente.";
    if (has("PERMISSION DENIED") || has("VIOLATES ROW-LEVEL SECURITY POLICY") || has("NOT AUTHORIZED")
        || has("LOGIN REFUSED") || has("PROHIBITED") || has("ORA-01031") || has("ORA-01979") || has("ORA-01017"))
        return "Você não tem permissão para realizar esta operação.";
    const auto b = raw.find_first_not_of(" \t\r\n");
    return "Ocorreu um erro no banco de dados:\n" + lineFrom(raw, b)
        + "\nUse \"Copiar informações técnicas\" e envie o texto ao suporte.";
}

void mensagemErroFn(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] { resultText(ctx, mensagemErro(textArg(argv[0]).value_or(std::string()))); });
}

// --- accounting inconsistencies: the accounting routines add them while they work (they
// survive the rollback of the failed posting); GRAVA writes them where the review screen
// reads them, ZERA forgets them.

void adicionaInconsistencia(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    guarded(ctx, [&] {
        auto value = [](sqlite3_value* v) -> Value {
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_value_int64(v)));
            case SQLITE_FLOAT: return Value(sqlite3_value_double(v));
            case SQLITE_NULL: return Value();
            default: {
                auto s = textArg(v);
                return s ? Value(*s) : Value();
            }
            }
        };
        PendingInconsistency p;
        p.empresa = value(argv[0]);
        p.data = Value::dateTime(sqlite3_value_double(argv[1]));
        if (isNull(argv[1])) p.data = Value();
        p.chave = value(argv[2]);
        p.especie = value(argv[3]);
        p.documento = value(argv[4]);
        p.descricao = value(argv[5]);
        stateOf(connectionOf(ctx)).pendingInconsistencies.push_back(std::move(p));
        sqlite3_result_null(ctx);
    });
}

void gravaInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    guarded(ctx, [&] {
        Connection& c = connectionOf(ctx);
        for (const auto& p : stateOf(c).pendingInconsistencies)
            ext::internalExecute(c, "INSERT INTO ORBIS_FIS__INCONSISTENCIA_CONTABILIZACAO"
                              " (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, DESCRICAO_ERRO)"
                              " VALUES (?, ?, ?, ?, ?, ?)",
                              {p.empresa, p.data, p.chave, p.especie, p.documento, p.descricao});
        sqlite3_result_null(ctx);
    });
}

void zeraInconsistencia(sqlite3_context* ctx, int, sqlite3_value**)
{
    stateOf(connectionOf(ctx)).pendingInconsistencies.clear();
    sqlite3_result_null(ctx);
}

} // namespace

void registerOrbisPackages(Connection& c)
{
    ext::defineFunction(c, "ORBIS__SET_NLS_PARAMETERS", 0, SQLITE_DIRECTONLY, setNlsParameters);
    ext::defineFunction(c, "ORBIS__PKG_ORBIS__SET_EMPRESA", 1, SQLITE_DIRECTONLY, setEmpresa);
    ext::defineFunction(c, "ORBIS__PKG_ORBIS__GET_EMPRESA", 0, SQLITE_INNOCUOUS, getEmpresa);
    ext::defineFunction(c, "ORBIS__PKG_ORBIS__GET_NO_INSERT", 0, SQLITE_INNOCUOUS, getNoInsert);
    ext::defineFunction(c, "ORBIS__PKG_ORBIS__GET_NO_UPDATE", 0, SQLITE_INNOCUOUS, getNoUpdate);
    ext::defineFunction(c, "ORBIS__PKG_ORBIS__GET_NO_DELETE", 0, SQLITE_INNOCUOUS, getNoDelete);
    ext::defineFunction(c, "ORBIS__PERMISSAO_EMPRESA", 1, SQLITE_INNOCUOUS, permissaoEmpresa);
    ext::defineFunction(c, "ORBIS__PKG_ERRO__MENSAGEM_ERRO", 1, SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, mensagemErroFn);
    // Callable from the accounting triggers, hence not DIRECTONLY.
    ext::defineFunction(c, "ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__ADICIONA_INCONSISTENCIA", 6, 0, adicionaInconsistencia);
    ext::defineFunction(c, "ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__GRAVA_INCONSISTENCIA", 0, SQLITE_DIRECTONLY, gravaInconsistencia);
    ext::defineFunction(c, "ORBIS_FIS__PKG_INCONSISTENCIA_CONTABIL__ZERA_INCONSISTENCIA", 0, SQLITE_DIRECTONLY, zeraInconsistencia);
}

} // namespace db::server
