#include "pesquisa_comum.h"

#include "pesquisa_global.h"
#include "pesquisa_global2.h"
#include "pesquisa_global5.h"
#include "pesquisa_global5_report.h"

#include "foundation/module_wide.h"

#include "db/backend.h"
#include "db/dialect.h"
#include "db/error.h"
#include "widgets/dialogs.h"

#include "widgets/form.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QDate>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lookup {

namespace {

bool branco(QChar c) { return c.unicode() <= u' '; }

// Trimmed as the original toolkit trims: every character up to the blank counts as one.
QString semBrancos(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && branco(s[b]))
        ++b;
    while (e > b && branco(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString mapeiaCaixa(const QString& s, bool maiusculas)
{
    QString r;
    r.reserve(s.size());
    for (char32_t c : s.toUcs4()) {
        const char32_t m = maiusculas ? QChar::toUpper(c) : QChar::toLower(c);
        r += QString::fromUcs4(&m, 1);
    }
    return r;
}

bool ehTexto(db::FieldType t) { return !db::isNumericType(t) && !db::isDateTimeType(t); }

void recusaValor(QWidget* pai, const QString& texto)
{
    widgets::Dialogs::message(texto, widgets::MsgType::Warning, widgets::Ok, pai);
    throw db::Abort();
}

// A number as a clerk types it: a decimal comma (or point), thousands grouped by points
// before a comma. Whole numbers stay whole, so a long code compares exactly.
std::optional<db::Value> numeroDigitado(const QString& digitado)
{
    QString n = semBrancos(digitado);
    static const QRegularExpression simples(QStringLiteral("^[+-]?\\d+([.,]\\d+)?$"));
    static const QRegularExpression agrupado(QStringLiteral("^[+-]?\\d{1,3}(\\.\\d{3})+(,\\d+)?$"));
    if (agrupado.match(n).hasMatch()) n.remove(u'.');
    else if (!simples.match(n).hasMatch()) return std::nullopt;
    n.replace(u',', u'.');
    bool ok = false;
    if (!n.contains(u'.')) {
        const qlonglong inteiro = n.toLongLong(&ok);
        if (ok) return db::Value(static_cast<std::int64_t>(inteiro));
    }
    const double d = n.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return db::Value(d);
}

// A date as the grid shows it: DD/MM/AAAA, optionally with the time.
std::optional<db::Value> dataDigitada(const QString& digitado)
{
    const QString t = semBrancos(digitado);
    static const QRegularExpression forma(
        QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const auto m = forma.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime h(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(), m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
                  m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    if (!d.isValid() || !h.isValid()) return std::nullopt;
    return db::Value::dateTime(db::encodeDateTime(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()));
}

std::string textoSemRowid(const std::string& banco)
{
    return "A pesquisa pede o ROWID das linhas, que este banco de dados (" + banco
        + ") não tem: nele uma linha só é identificada pela chave da sua tabela. Selecione a chave da tabela no lugar "
          "do ROWID.";
}
const char* const kRowidVazio =
    "A pesquisa pede o ROWID das linhas, mas a instrução não lê linhas de uma tabela (lê uma visão ou uma "
    "subconsulta) e o ROWID veio vazio. Selecione a chave da tabela no lugar do ROWID.";

int larguraPara(const db::Field& f, const QFontMetrics& fm, const QString& titulo)
{
    int w = 120;
    if (db::isNumericType(f.dataType())) w = 80;
    else if (db::isDateTimeType(f.dataType())) w = 90;
    else if (f.size() > 0) w = std::clamp(f.size() * 7 + 8, 50, 300);
    return std::max(w, fm.horizontalAdvance(titulo) + 16);
}

std::vector<QPointer<QObject>>& daAplicacao()
{
    static std::vector<QPointer<QObject>> lista;
    return lista;
}

void liberaDaAplicacao()
{
    std::vector<QPointer<QObject>> lista;
    lista.swap(daAplicacao());
    for (auto& o : lista) delete o.data();
}

void retiraDaAplicacao(QObject* o)
{
    auto& lista = daAplicacao();
    lista.erase(std::remove_if(lista.begin(), lista.end(), [o](const QPointer<QObject>& p) { return !p || p == o; }),
                lista.end());
    // The module may be unloaded after this: no routine of ours may stay behind.
    if (lista.empty()) qRemovePostRoutine(liberaDaAplicacao);
}

} // namespace

QString LiteralTexto(const QString& valor)
{
    QString v = semBrancos(valor);
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString Predicado(const QString& operador, const QString& valor)
{
    const QString v = semBrancos(valor);
    if (operador == QLatin1String("Contendo")) return QStringLiteral("LIKE ") + LiteralTexto(u'%' + v + u'%') + u' ';
    if (operador == QLatin1String("Iniciado")) return QStringLiteral("LIKE ") + LiteralTexto(v + u'%') + u' ';
    if (operador == QLatin1String("Finalizado")) return QStringLiteral("LIKE ") + LiteralTexto(u'%' + v) + u' ';
    if (!kOperadoresComparacao.contains(operador))
        db::usageError("Predicado: operador desconhecido '" + operador.toStdString() + "'");
    return operador + u' ' + LiteralTexto(v) + u' ';
}

QString MaiusculasSimples(const QString& s) { return mapeiaCaixa(s, true); }
QString MinusculasSimples(const QString& s) { return mapeiaCaixa(s, false); }

Condicao MontaCondicao(const QString& coluna, db::FieldType tipo, const QString& operador, const QString& valor,
                       OpcaoCaixa caixa, QWidget* pai)
{
    const QString nome = instrucao::NomeEntreAspas(coluna);
    const bool like = kOperadoresLike.contains(operador);
    Condicao c;
    if (ehTexto(tipo)) {
        QString expressao = nome;
        QString v = valor;
        if (caixa == OpcaoCaixa::Maiusculas) {
            v = MaiusculasSimples(v);
            expressao = QStringLiteral("Upper(") + nome + u')';
        } else if (caixa == OpcaoCaixa::Minusculas) {
            v = MinusculasSimples(v);
            expressao = QStringLiteral("Lower(") + nome + u')';
        }
        c.linha = QStringLiteral("WHERE ") + expressao + u' ' + Predicado(operador, v);
        return c;
    }
    const bool data = db::isDateTimeType(tipo);
    if (like) {
        // A number or a date is searched by the text the grid shows for it; case means nothing there.
        const QString expressao = data ? QStringLiteral("TO_CHAR(") + nome + QStringLiteral(", 'DD/MM/YYYY')")
                                       : QStringLiteral("TO_CHAR(") + nome + u')';
        c.linha = QStringLiteral("WHERE ") + expressao + u' ' + Predicado(operador, valor);
        return c;
    }
    if (!kOperadoresComparacao.contains(operador))
        db::usageError("Pesquisa: operador desconhecido '" + operador.toStdString() + "'");
    // Compared as text, "9" would come after "10", and PostgreSQL has no Upper of a number: the
    // value goes to the engine as a number (or a date), bound.
    c.parametro = data ? dataDigitada(valor) : numeroDigitado(valor);
    if (!c.parametro) {
        const QString digitado = semBrancos(valor);
        recusaValor(pai, data ? QStringLiteral("Valor inválido para a coluna %1: \"%2\" não é uma data (DD/MM/AAAA).")
                                    .arg(coluna, digitado)
                              : QStringLiteral("Valor inválido para a coluna %1: \"%2\" não é um número.")
                                    .arg(coluna, digitado));
    }
    c.linha = QStringLiteral("WHERE ") + nome + u' ' + operador + QStringLiteral(" :") + QLatin1String(kParametroValor)
        + u' ';
    return c;
}

bool UsaRowid(const std::string& statement)
{
    for (const auto& t : db::sql::tokenize(statement))
        if (t.kind == db::sql::TokenKind::Identifier && t.text.size() == 5) {
            std::string u = t.text;
            for (char& ch : u)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            if (u == "ROWID") return true;
        }
    return false;
}

static void confereRowid(db::Query& q);

// An engine whose rows have no lasting identity refuses the search before it runs, with the
// reason, rather than letting the statement fail on an unknown column.
static void recusaRowidSemSuporte(db::Query& q, const std::string& instrucao)
{
    if (!UsaRowid(instrucao)) return;
    const db::Backend& banco = db::backendOf(q.database().connection());
    if (banco.hasFeature(db::Feature::Rowid)) return;
    throw db::DatabaseError(db::ErrorCategory::NoSuchObject, textoSemRowid(banco.name()), {}, instrucao);
}

void AbreConsulta(db::Query& q)
{
    if (q.active()) return;
    recusaRowidSemSuporte(q, q.sqlText());
    q.open();
    confereRowid(q);
}

// A view's or a subquery's ROWID is empty on every row on the embedded engine.
static void confereRowid(db::Query& q)
{
    const db::Field* rowid = q.findField("ROWID");
    if (!rowid || q.fetchedCount() == 0) return;
    // Only what the first page holds: a view's or a subquery's ROWID is empty on every row.
    for (int r = 0; r < q.fetchedCount(); ++r)
        if (!q.valueAt(r, rowid->index()).isNull()) return;
    const std::string texto = q.sqlText();
    q.close();
    throw db::DatabaseError(db::ErrorCategory::NoSuchObject, kRowidVazio, {}, texto);
}

void ReabreConsulta(db::Query& q, std::vector<std::string> linhas, const std::function<void(db::Query&)>& prepara,
                    QWidget* tela)
{
    // A statement that failed stays the query's text, for the caller to read and put back.
    const auto guardaFalha = [&] {
        q.setSql(std::move(linhas));
        if (prepara) prepara(q);
    };
    try {
        const std::string novo = db::UpdateSql::joinLines(linhas);
        recusaRowidSemSuporte(q, novo);
        q.reopenAs(linhas, prepara);
    } catch (const db::DatabaseError& e) {
        if (e.category() != db::ErrorCategory::Cancelled) {
            guardaFalha();
            throw;
        }
        widgets::Dialogs::message(QStringLiteral("Pesquisa cancelada. A lista continua como estava."),
                                  widgets::MsgType::Warning, widgets::Ok, tela);
        throw db::Abort();
    } catch (const db::UsageError&) {
        guardaFalha();
        throw;
    }
    confereRowid(q);
}

void MontaColunas(widgets::DBGrid* grid, db::Query& q, bool ocultaRowid)
{
    if (!q.active()) return;
    auto& colunas = grid->columns();
    bool iguais = static_cast<int>(colunas.size()) == q.fieldCount();
    for (int i = 0; iguais && i < q.fieldCount(); ++i)
        iguais = colunas[static_cast<std::size_t>(i)].fieldName == QString::fromStdString(q.field(i).fieldName());
    if (!iguais) {
        std::vector<widgets::GridColumn> novas;
        const QFontMetrics fm(grid->horizontalHeader()->font());
        for (int i = 0; i < q.fieldCount(); ++i) {
            const db::Field& f = q.field(i);
            widgets::GridColumn c;
            c.fieldName = QString::fromStdString(f.fieldName());
            c.title.caption = c.fieldName;
            c.width = larguraPara(f, fm, c.fieldName);
            novas.push_back(c);
        }
        colunas = std::move(novas);
    }
    for (auto& c : colunas)
        c.visible = !(ocultaRowid && MaiusculasSimples(c.fieldName) == QLatin1String("ROWID"));
    grid->columnsChanged();
}

void EntregaAAplicacao(QObject* objeto)
{
    if (!objeto) return;
    if (daAplicacao().empty()) qAddPostRoutine(liberaDaAplicacao);
    daAplicacao().emplace_back(objeto);
    QObject::connect(objeto, &QObject::destroyed, [objeto] { retiraDaAplicacao(objeto); });
}

namespace {
// The search dialogs' factories, for load to create them at their place.
void registraNoModulo(foundation::ModuleFactories& f)
{
    auto cria = [](auto* tela, const char* nome) -> QObject* {
        tela->setObjectName(QString::fromLatin1(nome));
        tela->runCreate();
        tela->hide();
        EntregaAAplicacao(tela);
        return tela;
    };
    f.pesquisaGlobal = [cria](QObject*) { return cria(new TF_PesquisaGlobal(), "F_PesquisaGlobal"); };
    f.pesquisaGlobal2 = [cria](QObject*) { return cria(new TF_PesquisaGlobal2(), "F_PesquisaGlobal2"); };
    f.pesquisaGlobal5 = [cria](QObject*) { return cria(new TF_PesquisaGlobal5(), "F_PesquisaGlobal5"); };
    f.pesquisaGlobal5Report = [cria](QObject*) {
        return cria(new TF_PesquisaGlobal5Report(), "F_PesquisaGlobal5Report");
    };
}

// With a priority, so that it registers before the load runs (foundation/module_wide.h).
__attribute__((init_priority(1000))) const foundation::RegistroNoModulo registro{registraNoModulo};
} // namespace

OpcoesDeCaixa criaOpcoesDeCaixa(widgets::Form& form, QWidget* pai, QHBoxLayout* linha)
{
    OpcoesDeCaixa o;
    o.maiuscula = form.add(new QRadioButton(QStringLiteral("&Maiúsculas"), pai), QStringLiteral("RadioMaiuscula"),
                           QStringLiteral("TRadioButton"));
    o.minuscula = form.add(new QRadioButton(QStringLiteral("Mi&núsculas"), pai), QStringLiteral("RadioMinuscula"),
                           QStringLiteral("TRadioButton"));
    o.identico = form.add(new QRadioButton(QStringLiteral("&Idêntico"), pai), QStringLiteral("RadioIdentico"),
                          QStringLiteral("TRadioButton"));
    o.maiuscula->setChecked(true);
    linha->addWidget(o.maiuscula);
    linha->addWidget(o.minuscula);
    linha->addWidget(o.identico);
    linha->addStretch(1);
    return o;
}

} // namespace lookup
