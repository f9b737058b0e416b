#include "list_statement.h"

#include "db/dialect.h"

#include <QStringList>

#include <algorithm>

namespace instrucao {

namespace {

std::string lido(const QString& s) { return s.toStdString(); }

bool iguaisSemCaixa(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i]) return false;
    }
    return i == a.size() && !b[i];
}

// Where the statement's WHERE and ORDER BY start, as byte offsets (npos when absent): the
// first of each, at any depth, read as the engine reads them, so a column named NOWHERE or a
// literal holding "order by" is not taken for one. Also where the text after each keyword
// begins.
struct Clausulas {
    std::size_t onde = std::string::npos, aposOnde = std::string::npos;
    std::size_t ordem = std::string::npos, aposOrdem = std::string::npos;
};

Clausulas localiza(const std::string& s)
{
    using db::sql::TokenKind;
    const auto t = db::sql::tokenize(s);
    auto significativo = [&](std::size_t i) {
        while (i < t.size()
               && (t[i].kind == TokenKind::Whitespace || t[i].kind == TokenKind::LineComment
                   || t[i].kind == TokenKind::BlockComment))
            ++i;
        return i;
    };
    Clausulas c;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != TokenKind::Identifier) continue;
        if (c.onde == std::string::npos && iguaisSemCaixa(t[i].text, "WHERE")) {
            c.onde = t[i].offset;
            c.aposOnde = t[i].offset + t[i].text.size();
        } else if (c.ordem == std::string::npos && iguaisSemCaixa(t[i].text, "ORDER")) {
            const std::size_t by = significativo(i + 1);
            if (by < t.size() && t[by].kind == TokenKind::Identifier && iguaisSemCaixa(t[by].text, "BY")) {
                c.ordem = t[i].offset;
                c.aposOrdem = t[by].offset + t[by].text.size();
            }
        }
    }
    // The one blank that follows each keyword is not part of the clause.
    auto pulaBranco = [&](std::size_t& p) {
        if (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r' || s[p] == '\n')) ++p;
    };
    if (c.onde != std::string::npos) pulaBranco(c.aposOnde);
    if (c.ordem != std::string::npos) pulaBranco(c.aposOrdem);
    return c;
}

std::string recorta(const std::string& s, std::size_t de, std::size_t ate)
{
    if (de == std::string::npos || de >= ate || de >= s.size()) return {};
    return s.substr(de, std::min(ate, s.size()) - de);
}

// Trimmed as the original toolkit trims: every character up to the blank counts as one. On
// UTF-8 bytes that is the same cut, since no byte of a longer character is that low.
std::string semBrancos(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

QString NomeEntreAspas(const QString& nome)
{
    QString q = nome;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

std::optional<QString> CorteNaMarcaOrderBy(const QString& texto)
{
    const qsizetype marca = texto.indexOf(kMarcaOrderBy);
    if (marca < 0) return std::nullopt;
    return texto.left(marca);
}

int UltimaLinhaCom(const std::vector<std::string>& linhas, const QString& marca)
{
    const std::string m = lido(marca);
    for (int i = static_cast<int>(linhas.size()) - 1; i >= 0; --i)
        if (linhas[static_cast<std::size_t>(i)].find(m) != std::string::npos) return i;
    return -1;
}

QString ProximaDirecao(const QString& texto, const QString& ordemAtual)
{
    return texto.contains(ordemAtual + kDirecaoAsc) ? kDirecaoDesc : kDirecaoAsc;
}

std::vector<std::string> OrdenacaoDaLista(const QString& texto, const QString& campo)
{
    const QString Q = NomeEntreAspas(campo);
    const QString direcao = ProximaDirecao(texto, QStringLiteral("ORDER BY ") + Q);
    const std::optional<QString> corte = CorteNaMarcaOrderBy(texto);
    const QString novo = corte ? *corte : QStringLiteral("SELECT * FROM (") + texto + QStringLiteral(") X");
    std::vector<std::string> linhas;
    for (const QString& l : novo.split(QStringLiteral("\r\n"))) linhas.push_back(lido(l));
    if (!linhas.empty() && linhas.back().empty() && novo.endsWith(QStringLiteral("\r\n"))) linhas.pop_back();
    linhas.push_back(lido(kMarcaOrderBy));
    linhas.push_back(lido(QStringLiteral("ORDER BY ") + Q + direcao));
    return linhas;
}

std::vector<std::string> LinhasDoRegistro(const QString& sqlInicial, const QString& chave)
{
    return {lido(QStringLiteral("SELECT * FROM ( ") + sqlInicial + QStringLiteral(" )")),
            lido(QStringLiteral(" WHERE ") + chave + QStringLiteral(" = :pChaveUnica"))};
}

QString CriterioDoFiltro(const QString& digitado, const QString& extra)
{
    const bool temDigitado = !digitado.trimmed().isEmpty();
    const bool temExtra = !extra.trimmed().isEmpty();
    QString c;
    if (temDigitado && temExtra)
        c = QLatin1Char('(') + digitado + QStringLiteral(") AND (") + extra + QLatin1Char(')');
    else if (temDigitado)
        c = QLatin1Char('(') + digitado + QLatin1Char(')');
    else if (temExtra)
        c = QLatin1Char('(') + extra + QLatin1Char(')');
    return c.trimmed();
}

InstrucoesDoFiltro MontaFiltro(const QString& sqlPrincipal, const QString& criterio,
                               const std::optional<QString>& ordem)
{
    const QString base = QStringLiteral("SELECT * FROM ( ") + sqlPrincipal + QStringLiteral(") X");
    // The marker follows the criterion directly: the list's title click finds it by its text,
    // not by its line.
    const QString fim = ordem ? kMarcaOrderBy + QStringLiteral(" order by ") + *ordem : QString();
    InstrucoesDoFiltro r;
    r.teste = base
        + (criterio.isEmpty() ? QStringLiteral(" where 1 = 0")
                              : QStringLiteral(" where ") + criterio + QStringLiteral(" and 1 = 0"))
        + fim;
    r.resultado = base + (criterio.isEmpty() ? QString() : QStringLiteral(" where ") + criterio) + fim;
    return r;
}

std::vector<std::string> LinhasDaPesquisa(const QString& sql, const QString& ordem)
{
    std::vector<std::string> linhas{"SELECT * FROM (", lido(sql), ")", lido(kMarcaWhere), lido(kMarcaOrderBy)};
    const QString coluna = ordem.trimmed();
    if (!coluna.isEmpty()) linhas.push_back(lido(QStringLiteral("ORDER BY ") + NomeEntreAspas(coluna)));
    return linhas;
}

std::optional<std::vector<std::string>> ComCondicao(std::vector<std::string> linhas, const QString& condicao)
{
    const int onde = UltimaLinhaCom(linhas, kMarcaWhere);
    const int ordem = UltimaLinhaCom(linhas, kMarcaOrderBy);
    if (onde < 0 || ordem < onde) return std::nullopt;
    linhas.erase(linhas.begin() + onde, linhas.begin() + ordem);
    linhas.insert(linhas.begin() + onde, {lido(kMarcaWhere), lido(condicao)});
    return linhas;
}

std::optional<std::vector<std::string>> OrdenadasPor(std::vector<std::string> linhas, const QString& campo)
{
    const int ordem = UltimaLinhaCom(linhas, kMarcaOrderBy);
    if (ordem < 0) return std::nullopt;
    linhas.erase(linhas.begin() + ordem, linhas.end());
    linhas.push_back(lido(kMarcaOrderBy));
    linhas.push_back(lido(QStringLiteral("ORDER BY ") + NomeEntreAspas(campo)));
    return linhas;
}

std::vector<std::string> LinhasDaPesquisaMultipla(const QString& sql, const QString& condicao, const QString& situacao)
{
    std::vector<std::string> linhas{"SELECT * FROM (", lido(sql), ") T", lido(kMarcaWhere)};
    if (!condicao.isEmpty()) linhas.push_back(lido(condicao));
    linhas.push_back(lido(kMarcaOrderBy));
    if (!situacao.isEmpty()) linhas.push_back(lido(situacao));
    return linhas;
}

QString CondicaoDeSituacao(const QString& coluna, bool ativos, bool aposCondicao)
{
    return (aposCondicao ? QStringLiteral("AND ") : QStringLiteral("WHERE ")) + coluna
        + (ativos ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
}

QString OrdenacaoPorColuna(const std::string& texto, const QString& campo)
{
    // Clauses run to the text's last line break.
    std::size_t fim = texto.size();
    if (fim >= 2 && texto.compare(fim - 2, 2, "\r\n") == 0) fim -= 2;
    else if (fim >= 1 && texto[fim - 1] == '\n') fim -= 1;
    const Clausulas c = localiza(texto);
    const std::size_t corte = c.onde != std::string::npos ? c.onde : std::min(c.ordem, fim);
    const std::string cabeca = texto.substr(0, std::min(corte, fim));
    const std::string onde =
        c.onde == std::string::npos
            ? std::string()
            : recorta(texto, c.aposOnde, c.ordem != std::string::npos && c.ordem > c.onde ? c.ordem : fim);
    const std::string ordem = c.ordem == std::string::npos ? std::string() : recorta(texto, c.aposOrdem, fim);

    const QString nome = NomeEntreAspas(campo);
    QString novo = QString::fromStdString(cabeca);
    const QString clausula = QString::fromStdString(semBrancos(onde));
    if (!clausula.isEmpty()) novo += QStringLiteral(" where ") + clausula;
    const QString direcao = ProximaDirecao(QString::fromStdString(texto), QStringLiteral(" order by ") + nome);
    if (QString::fromStdString(ordem) != nome) novo += QStringLiteral(" order by ") + nome + direcao;
    return novo;
}

} // namespace instrucao
