#pragma once
// The text of the list statements: how the list screens, the filter dialog and the search
// dialogs wrap a caller's statement, where they mark the clauses they rewrite, and how a
// rewrite finds its place again. A later rewrite finds what an earlier one wrote by its text,
// so every wrapper and marker is spelled once, here, to the blank as its screen has always
// written it. The wrappers differ from screen to screen (the filter opens with "( ", the title
// click with "("), and each keeps its own spelling. Nothing here touches a widget or the
// database.

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace instrucao {

// The clause markers, comments the engines ignore. A sort cuts the statement back at the
// ORDER BY marker; the column searches put their condition after the WHERE marker.
inline const QString kMarcaWhere = QStringLiteral("/* Clausula WHERE */");
inline const QString kMarcaOrderBy = QStringLiteral("/* Clausula ORDER BY */");
// The direction a title click writes, with the comment by which the next click recognises it.
inline const QString kDirecaoAsc = QStringLiteral(" ASC /* ORDER ASC */");
inline const QString kDirecaoDesc = QStringLiteral(" DESC /* ORDER DESC */");

// The name in double quotes, inner double quotes doubled.
QString NomeEntreAspas(const QString& nome);

// The text before the first ORDER BY marker, or nothing when the text has none.
std::optional<QString> CorteNaMarcaOrderBy(const QString& texto);

// The last line that holds `marca`, or -1.
int UltimaLinhaCom(const std::vector<std::string>& linhas, const QString& marca);

// Descending when `texto` already sorts ascending by `ordemAtual` (the keywords and the quoted
// name, as the sort wrote them), else ascending: repeated clicks on one title alternate.
QString ProximaDirecao(const QString& texto, const QString& ordemAtual);

// ---- List screen

// A title click on column `campo` of a list whose statement text is `texto` (lines ending in
// CR LF): cut back at the marker, or wrapped as inline view X when there is none yet; then the
// marker and the ORDER BY line.
std::vector<std::string> OrdenacaoDaLista(const QString& texto, const QString& campo);

// Re-reading one row of the list by its unique key, bound as :pChaveUnica.
std::vector<std::string> LinhasDoRegistro(const QString& sqlInicial, const QString& chave);

// ---- Filter dialog

// The criterion from the typed one and the screen's extra condition, each in parentheses
// (emptiness judged on the trimmed texts), joined by AND; trimmed; empty when neither.
QString CriterioDoFiltro(const QString& digitado, const QString& extra);

struct InstrucoesDoFiltro {
    QString teste;     // the same statement, made to select no rows, for validating
    QString resultado; // what the list runs
};
// `sqlPrincipal` wrapped as inline view X, the criterion (empty for none), and the marker with
// the sort list when there is one.
InstrucoesDoFiltro MontaFiltro(const QString& sqlPrincipal, const QString& criterio,
                               const std::optional<QString>& ordem);

// ---- Column searches

// The caller's statement as an inline view, with the two markers, and the initial order when
// `ordem` (trimmed) names a column.
std::vector<std::string> LinhasDaPesquisa(const QString& sql, const QString& ordem);

// `linhas` with the condition after the last WHERE marker in place of what stood between it
// and the last ORDER BY marker; nothing when the markers are not there in that order.
std::optional<std::vector<std::string>> ComCondicao(std::vector<std::string> linhas, const QString& condicao);

// `linhas` cut at the last ORDER BY marker, which is put back with an ascending ORDER BY on
// `campo`; nothing when there is no marker.
std::optional<std::vector<std::string>> OrdenadasPor(std::vector<std::string> linhas, const QString& campo);

// The multi-select search: the caller's statement as inline view T, the condition (empty for
// none) after the WHERE marker, and the active-flag line (empty for none) after the ORDER BY
// marker.
std::vector<std::string> LinhasDaPesquisaMultipla(const QString& sql, const QString& condicao = {},
                                                  const QString& situacao = {});

// The active-flag condition on `coluna` (written bare): equal to 1 for the active rows, 0 for
// the inactive, joined by AND after a condition, else starting the WHERE.
QString CondicaoDeSituacao(const QString& coluna, bool ativos, bool aposCondicao);

// The title click of the search whose caller writes its whole statement: that statement's
// own WHERE clause kept, its ORDER BY replaced by the clicked column's, the direction
// alternating; a click on the column the statement itself sorts by, bare, drops the order.
// One line, without the old text's last line break.
QString OrdenacaoPorColuna(const std::string& texto, const QString& campo);

} // namespace instrucao
