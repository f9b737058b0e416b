#pragma once
// One record of a boleto dataset as the JSON object the boleto-issuing service takes, written
// through the field maps of dados_para_json.h.

#include "services/dados_para_json.h"

#include <QJsonObject>

namespace db {
class Query;
}

namespace services {

// The current row of an open query as a JSON object, one member per map entry that names a
// column: keyed by the entry's service field name, converted by its kind. A column the row
// lacks is left out, a null value is written as JSON null, and entries without a column are
// not written. A value that does not fit its kind (text that is not a number, a boolean
// stored as anything but S/N, T/F, 1/0 or true/false, ...) raises std::runtime_error naming
// the column: a document sent with a made-up value is worse than none.
// Throws std::logic_error when the query is closed or has no current row.
QJsonObject dadosParaJSON(db::Query& linha, const TListaCampos& campos);

// The same through ListaCamposBoleto; throws std::logic_error when the maps were not built.
QJsonObject boletoParaJSON(db::Query& linha);

} // namespace services
