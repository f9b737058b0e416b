#include "boleto_json.h"

#include "db/query.h"
#include "db/value.h"

#include <QJsonValue>

#include <cmath>
#include <stdexcept>
#include <string>

namespace services {

namespace {

[[noreturn]] void recusa(const QString& coluna, const db::Value& v, const char* esperado)
{
    throw std::runtime_error("Campo " + coluna.toStdString() + ": o valor '" + v.asString() + "' não é "
                             + esperado);
}

double numero(const QString& coluna, const db::Value& v)
{
    double d = 0;
    switch (v.kind()) {
    case db::Value::Kind::Integer:
    case db::Value::Kind::Float:
        d = v.asFloat();
        break;
    case db::Value::Kind::Text:
        if (!db::Value::parseFloat(*v.textPtr(), d)) recusa(coluna, v, "um número");
        break;
    default:
        recusa(coluna, v, "um número");
    }
    // JSON has no infinity or NaN; Qt would quietly write null in their place.
    if (!std::isfinite(d)) recusa(coluna, v, "um número");
    return d;
}

qint64 inteiro(const QString& coluna, const db::Value& v)
{
    if (v.kind() == db::Value::Kind::Integer) return v.asInt();
    std::int64_t i = 0;
    if (v.kind() == db::Value::Kind::Text && db::Value::parseInt(*v.textPtr(), i)) return i;
    // Oracle numbers arrive as floating point: a whole one is an integer, anything else is
    // refused rather than rounded.
    const double d = numero(coluna, v);
    if (d != std::floor(d) || std::fabs(d) >= 9.2e18) recusa(coluna, v, "um inteiro");
    return static_cast<qint64>(d);
}

bool booleano(const QString& coluna, const db::Value& v)
{
    if (v.kind() == db::Value::Kind::Text) {
        const QString s = QString::fromStdString(*v.textPtr()).trimmed();
        for (const char* verdadeiro : {"S", "T", "1", "true"})
            if (s.compare(QLatin1String(verdadeiro), Qt::CaseInsensitive) == 0) return true;
        for (const char* falso : {"N", "F", "0", "false"})
            if (s.compare(QLatin1String(falso), Qt::CaseInsensitive) == 0) return false;
        recusa(coluna, v, "um valor lógico");
    }
    if (v.kind() == db::Value::Kind::Integer || v.kind() == db::Value::Kind::Float) {
        const double d = v.asFloat();
        if (d == 1) return true;
        if (d == 0) return false;
    }
    recusa(coluna, v, "um valor lógico");
}

// A date-time value, or text the database layer reads as one ("YYYY-MM-DD[ HH:MM[:SS]]").
double diaDe(const QString& coluna, const db::Value& v, const char* esperado)
{
    if (v.kind() == db::Value::Kind::DateTime) return v.asDateTime();
    if (v.kind() == db::Value::Kind::Text) {
        constexpr double kNenhum = -1e300;
        const double dia = v.asDateTime(kNenhum);
        // asDateTime falls back to reading a plain number: that is not a date.
        double comoNumero = 0;
        if (dia != kNenhum && !db::Value::parseFloat(*v.textPtr(), comoNumero)) return dia;
    }
    recusa(coluna, v, esperado);
}

QString data(const QString& coluna, const db::Value& v)
{
    int y, mo, d, h, mi, s;
    db::decodeDateTime(diaDe(coluna, v, "uma data"), y, mo, d, h, mi, s);
    return QString::asprintf("%04d-%02d-%02d", y, mo, d);
}

QString dataHora(const QString& coluna, const db::Value& v)
{
    int y, mo, d, h, mi, s;
    db::decodeDateTime(diaDe(coluna, v, "uma data e hora"), y, mo, d, h, mi, s);
    // Local wall-clock time, as the database keeps it: no zone is claimed.
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
}

QJsonValue converte(const TDeDadosParaJSON& e, const db::Value& v)
{
    if (v.isNull()) return QJsonValue(QJsonValue::Null);
    const QString& coluna = e.NomeColunaDataSet();
    switch (e.TipoDoCampoJSON()) {
    case tpString: return QString::fromStdString(v.asString());
    case tpNumeric:
    case tpMoney: return numero(coluna, v);
    case tpInteger: return inteiro(coluna, v);
    case tpBoolean: return booleano(coluna, v);
    case tpDate: return data(coluna, v);
    case tpDateTime: return dataHora(coluna, v);
    }
    throw std::logic_error("Campo " + coluna.toStdString() + ": tipo JSON desconhecido");
}

} // namespace

QJsonObject dadosParaJSON(db::Query& linha, const TListaCampos& campos)
{
    if (!linha.active() || linha.recNo() < 0)
        throw std::logic_error("A consulta do boleto não está aberta em um registro");
    QJsonObject obj;
    for (int i = 0; i < campos.count(); ++i) {
        const TDeDadosParaJSON* e = campos.objectAt(i);
        if (!e || e->NomeColunaDataSet().isEmpty()) continue;
        db::Field* f = linha.findField(e->NomeColunaDataSet().toStdString());
        if (!f) continue;
        obj.insert(e->NomeColunaAPI(), converte(*e, f->value()));
    }
    return obj;
}

QJsonObject boletoParaJSON(db::Query& linha)
{
    if (!ListaCamposBoleto) throw std::logic_error("Os mapas de campos do boleto não foram criados");
    return dadosParaJSON(linha, *ListaCamposBoleto);
}

} // namespace services
