#include "filtro_sql.h"

#include "db/dialect.h"
#include "db/filter_policy.h"

#include <QDate>
#include <QStringList>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

using db::sql::Token;
using db::sql::TokenKind;

std::string maiusculas(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

QString texto(const std::string& s) { return QString::fromStdString(s); }

// Words that only a statement that writes, changes the schema, controls the transaction or
// the session would use. A condition never needs them outside a literal or quoted name.
bool comandoQueAltera(const std::string& w)
{
    static const std::unordered_set<std::string> palavras = {
        "INSERT", "UPDATE", "DELETE", "MERGE", "UPSERT",
        "DROP", "CREATE", "ALTER", "TRUNCATE", "RENAME",
        "GRANT", "REVOKE", "EXECUTE", "EXEC", "CALL", "BEGIN", "DECLARE", "DO",
        "COMMIT", "ROLLBACK", "SAVEPOINT", "SET", "LOCK", "INTO",
        "PRAGMA", "ATTACH", "DETACH", "VACUUM", "REINDEX", "ANALYZE", "COPY",
    };
    return palavras.count(w) != 0;
}

bool operacaoDeConjunto(const std::string& w)
{
    return w == "UNION" || w == "INTERSECT" || w == "MINUS" || w == "EXCEPT";
}

// What a call may reach is decided by the allowlist of db/filter_policy.h. Oracle, though,
// also calls a routine named by a bare word that is no column, without parentheses; the
// words of the server's routines that change something (session setters, the accounting
// inconsistency bookkeeping, sequences) stay out of a condition and a sort list for that.
bool rotinaQueGrava(const std::string& w)
{
    static const char* const prefixos[] = {"SET_", "GRAVA_", "ZERA_", "ADICIONA_", "REGISTRA_", "DEFINE_"};
    for (const char* p : prefixos)
        if (w.rfind(p, 0) == 0) return true;
    return w == "NEXTVAL";
}

// True when the next token that is no whitespace opens a parenthesis.
bool chamado(const std::vector<Token>& tokens, std::size_t i)
{
    while (++i < tokens.size() && tokens[i].kind == TokenKind::Whitespace) {
    }
    return i < tokens.size() && tokens[i].kind == TokenKind::Punct && tokens[i].text == "(";
}

// A literal or quoted name is closed when its quote characters pair up: the opening and the
// closing one plus any doubled ones inside. The tokenizer lets an unclosed one run to the end.
bool fechado(const std::string& t, char aspa)
{
    if (t.size() < 2 || t.back() != aspa) return false;
    std::size_t n = 0;
    for (char c : t)
        if (c == aspa) ++n;
    return n % 2 == 0;
}

bool significativo(TokenKind k)
{
    return k != TokenKind::Whitespace;
}

} // namespace

QString MotivoRecusaCondicao(const QString& condicao, const QString& oQue)
{
    const std::string sql = condicao.toStdString();
    // The engines would cut the statement at a NUL and run only what comes before it.
    if (sql.find('\0') != std::string::npos)
        return QStringLiteral("O %1 não pode conter o caractere nulo.").arg(oQue);
    const std::vector<Token> tokens = db::sql::tokenize(sql);
    int nivel = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case TokenKind::LineComment:
        case TokenKind::BlockComment:
            // Besides hiding text, a comment would swallow what the dialog appends after the
            // condition (the validation's " and 1 = 0", the closing parenthesis).
            return QStringLiteral("O %1 não pode conter comentários (-- ou /* */).").arg(oQue);
        case TokenKind::String:
            if (!fechado(t.text, '\''))
                return QStringLiteral("O %1 tem um texto entre apóstrofos sem fechamento.").arg(oQue);
            // Prefixed literals quote by other rules than doubling (Oracle q'[...]',
            // PostgreSQL E'\''): the text the engine sees as code would pass here as a
            // literal. Only the national prefix N keeps the plain rules.
            if (i > 0 && tokens[i - 1].kind == TokenKind::Identifier
                && tokens[i - 1].offset + tokens[i - 1].text.size() == t.offset
                && maiusculas(tokens[i - 1].text) != "N")
                return QStringLiteral("O %1 usa um texto com prefixo não permitido (%2'...').")
                    .arg(oQue, texto(tokens[i - 1].text));
            break;
        case TokenKind::QuotedIdent:
            if (!fechado(t.text, '"'))
                return QStringLiteral("O %1 tem um nome entre aspas sem fechamento.").arg(oQue);
            break;
        case TokenKind::Punct:
            if (t.text == "(") {
                ++nivel;
            } else if (t.text == ")") {
                if (--nivel < 0)
                    return QStringLiteral("O %1 fecha um parêntese que não abriu.").arg(oQue);
            } else if (t.text == ";") {
                return QStringLiteral("O %1 deve ser uma só condição: ';' não é permitido.").arg(oQue);
            }
            break;
        case TokenKind::Operator:
            // Dollar quoting and the parameter markers of other engines ($1, ?, @name) are
            // read by the engines but not by the tokenizer.
            if (t.text == "$" || t.text == "?" || t.text == "@")
                return QStringLiteral("O %1 não pode conter o caractere %2 fora de textos.").arg(oQue, texto(t.text));
            break;
        case TokenKind::Identifier: {
            const std::string w = maiusculas(t.text);
            if (comandoQueAltera(w))
                return QStringLiteral("O %1 só pode consultar dados: %2 não é permitido.").arg(oQue, texto(w));
            if (operacaoDeConjunto(w))
                return QStringLiteral("O %1 não pode juntar outras consultas: %2 não é permitido.").arg(oQue, texto(w));
            if (rotinaQueGrava(w) && !chamado(tokens, i))
                return QStringLiteral("O %1 não pode chamar %2, que altera dados.").arg(oQue, texto(w));
            break;
        }
        case TokenKind::Whitespace:
        case TokenKind::Number:
        case TokenKind::Parameter:
            break;
        }
    }
    // What another engine reads as quoting ([...], `...`, $$...$$) would turn what is a
    // literal here into code there.
    if (const auto estranho = db::sql::findForeignText(tokens))
        return QStringLiteral("O %1 não pode conter %2 fora de textos (posição %3).")
            .arg(oQue, texto(estranho->text), QString::number(estranho->offset + 1));
    if (nivel != 0) return QStringLiteral("O %1 tem parênteses sem fechamento.").arg(oQue);
    // Only functions known to read and nothing else, under any spelling the engine resolves.
    if (const auto chamada = db::sql::findDisallowedFunction(tokens))
        return QStringLiteral("O %1 só pode chamar funções de consulta conhecidas: %2 não é permitida.")
            .arg(oQue, texto(chamada->spelled));
    return {};
}

QString MotivoRecusaClassificacao(const QString& lista)
{
    QString motivo = QStringLiteral("A classificação só pode conter nomes de campos, cada um seguido ou não "
                                          "de desc: %1")
                               .arg(lista);
    const std::string sql = lista.toStdString();
    std::vector<Token> tokens;
    for (const Token& t : db::sql::tokenize(sql))
        if (significativo(t.kind)) tokens.push_back(t);
    if (db::sql::findDisallowedFunction(tokens)) return motivo;
    // name [desc] { , name [desc] }
    std::size_t i = 0;
    while (true) {
        if (i >= tokens.size()) return motivo;
        const Token& nome = tokens[i];
        if (nome.kind == TokenKind::QuotedIdent) {
            if (!fechado(nome.text, '"')) return motivo;
        } else if (nome.kind == TokenKind::Identifier) {
            // A bare name may resolve to a function on some engines; keep the same words out.
            const std::string w = maiusculas(nome.text);
            if (comandoQueAltera(w) || operacaoDeConjunto(w) || rotinaQueGrava(w)) return motivo;
        } else {
            return motivo;
        }
        ++i;
        if (i < tokens.size() && tokens[i].kind == TokenKind::Identifier && maiusculas(tokens[i].text) == "DESC") ++i;
        if (i == tokens.size()) return {};
        if (tokens[i].kind != TokenKind::Punct || tokens[i].text != ",") return motivo;
        ++i;
    }
}

bool LeDataDigitada(const QString& digitado, QChar separador, int& dia, int& mes, int& ano)
{
    const QStringList partes = digitado.trimmed().split(separador);
    if (partes.size() < 2 || partes.size() > 3) return false;
    int numeros[3] = {0, 0, 0};
    for (int i = 0; i < partes.size(); ++i) {
        const QString& p = partes[i];
        if (p.isEmpty() || p.size() > 4) return false;
        for (QChar c : p)
            if (c < u'0' || c > u'9') return false;
        numeros[i] = p.toInt();
    }
    dia = numeros[0];
    mes = numeros[1];
    const int anoAtual = QDate::currentDate().year();
    if (partes.size() == 2) {
        ano = anoAtual;
    } else {
        ano = numeros[2];
        if (partes[2].size() <= 2) {
            // Two-digit years fall within fifty years either side of today.
            const int base = anoAtual - 50;
            ano += base / 100 * 100;
            if (ano < base) ano += 100;
        }
    }
    return ano >= 1 && ano <= 9999 && QDate(ano, mes, dia).isValid();
}
