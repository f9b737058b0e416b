#pragma once
// What the search dialogs share: the style a caller opens them with, the predicate that puts
// a typed value into a condition, the condition line itself, the checks on ROWID and the
// grid's columns taken from whatever statement the caller gave.

#include "framework/list_statement.h"

#include "db/query.h"
#include "db/value.h"
#include "widgets/data_controls.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QObject;
class QRadioButton;
class QWidget;

namespace widgets {
class Form;
}

// How a caller opens a search dialog: the list alone, or the list with the search area.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

namespace lookup {

// The operators a search may put between the column and the value. Nothing else is ever
// written there: the operator comes from a pick list, and a value never reaches this spot.
inline const QStringList kOperadoresLike = {QStringLiteral("Contendo"), QStringLiteral("Iniciado"),
                                            QStringLiteral("Finalizado")};
inline const QStringList kOperadoresComparacao = {QStringLiteral("="),  QStringLiteral("<"),  QStringLiteral("<="),
                                                  QStringLiteral(">"),  QStringLiteral(">="), QStringLiteral("<>")};

// The value as an SQL string literal: blanks and control characters around it trimmed, every
// single quote doubled.
QString LiteralTexto(const QString& valor);

// The predicate that follows the column expression: LIKE with the pattern for "Contendo",
// "Iniciado" and "Finalizado", else the comparison operator and the literal; one blank at the
// end. An operator off the lists above is refused (db::DatabaseError, Usage).
QString Predicado(const QString& operador, const QString& valor);

// Simple (one character to one character) case mapping, as the engines' UPPER and LOWER do it,
// so a typed "rua" and a stored "Rua" meet, and "ß" stays one letter on both sides.
QString MaiusculasSimples(const QString& s);
QString MinusculasSimples(const QString& s);

enum class OpcaoCaixa { Maiusculas, Minusculas, Identico };

// One search condition: the text after the WHERE marker, and the value to bind when the
// comparison is on a number or a date column (bound, never written into the text).
struct Condicao {
    QString linha;
    std::optional<db::Value> parametro;
};
inline const char* const kParametroValor = "PESQUISA_VALOR";

// Builds the condition for a column of the given type. Text columns follow the case option;
// numbers and dates are compared as what they are, and searched by their text when the
// operator is a LIKE. A value that is not a number (or a date) for such a comparison is told
// to the user in a message box and ends the search silently (db::Abort).
Condicao MontaCondicao(const QString& coluna, db::FieldType tipo, const QString& operador, const QString& valor,
                       OpcaoCaixa caixa, QWidget* pai);

// Opens a search dialog's query, and makes sure a ROWID it selects means the row of a table:
// PostgreSQL has none, and the embedded engine gives an empty one for a view or a subquery.
// Either way the caller hears it as a database error with a clear text.
void AbreConsulta(db::Query& q);
// A search or sort of an open list: the query takes `linhas` (with `prepara` giving its
// parameters their values) and opens as AbreConsulta opens it. The list shows its old rows
// until the new first page is there; when the clerk gives up with Esc under the hourglass it
// stays as it was, the clerk is told in one line and db::Abort follows. Any other failure
// leaves the new statement in place and the query closed, as closing and opening would.
void ReabreConsulta(db::Query& q, std::vector<std::string> linhas, const std::function<void(db::Query&)>& prepara,
                    QWidget* tela);
bool UsaRowid(const std::string& statement);

// Rebuilds the grid's columns from the query's fields after an open, headed by the field
// names. Columns named ROWID are hidden when `ocultaRowid`. The widths a user set are kept
// while the fields stay the same.
void MontaColunas(widgets::DBGrid* grid, db::Query& q, bool ocultaRowid);

// The module's search dialogs belong to the application object: whatever LibExit or the
// unload has not released goes when the application object goes.
void EntregaAAplicacao(QObject* objeto);

// The case options of the column searches ("&Maiúsculas" selected), registered on `form`
// under their names and laid out in `linha`, followed by a stretch.
struct OpcoesDeCaixa {
    QRadioButton* maiuscula;
    QRadioButton* minuscula;
    QRadioButton* identico;
};
OpcoesDeCaixa criaOpcoesDeCaixa(widgets::Form& form, QWidget* pai, QHBoxLayout* linha);

} // namespace lookup
