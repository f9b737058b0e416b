#include "lookup/pesquisa_global5_report.h"

#include "framework/list_statement.h"

#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace {

const QString kMensagemSituacao = QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !");
const QColor kFundoSelecionado(10, 36, 106);

const QStringList& operadores()
{
    static const QStringList lista = {QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                                      QStringLiteral("="),        QStringLiteral("<"),          QStringLiteral("<="),
                                      QStringLiteral(">"),        QStringLiteral(">="),         QStringLiteral("<>")};
    return lista;
}

// The active-flag column goes into the statement bare, as the caller's statement names it.
// The name is a constant of the calling program, but it still must not be able to carry
// anything else into the statement: only a plain Oracle name passes.
bool nomeSimples(const QString& nome)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]{0,127}$"));
    return re.match(nome).hasMatch();
}

// Small glyphs for the bottom panel's buttons: a ticked box, an empty box, and a ticked box
// beside an empty one.
QIcon glifo(int tipo)
{
    QPixmap p(20, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    auto caixa = [&](int x, bool marcada) {
        g.setPen(QPen(QColor(0, 0, 128), 1));
        g.setBrush(Qt::white);
        g.drawRect(QRectF(x + 0.5, 2.5, 10, 10));
        if (marcada) {
            g.setPen(QPen(QColor(0, 0, 128), 2));
            g.drawPolyline(QPolygonF({QPointF(x + 2.5, 7.5), QPointF(x + 4.5, 10), QPointF(x + 9, 4.5)}));
        }
    };
    if (tipo == 0) caixa(4, true);
    if (tipo == 1) caixa(4, false);
    if (tipo == 2) {
        caixa(0, true);
        caixa(9, false);
    }
    return QIcon(p);
}

} // namespace

// ---------------------------------------------------------------- ticks

// The ticks of the rows of one result, by row position in the query (the database order).
// A row's tick is what the caller's SEL says (Original), or what select all or deselect all
// last set for every row, possibly inverted as a whole, and turned over once more for the
// rows in `trocadas_`. Select all, deselect all and invert touch no row at all, so they cost
// the same whatever the size of the result and whether or not its rows have been read.
class MarcasSelecao {
public:
    enum class Base { Original, Todas, Nenhuma };

    bool marcada(int linha, bool original) const { return semTroca(original) != (trocadas_.count(linha) != 0); }
    void marca(int linha, bool original, bool valor)
    {
        if (semTroca(original) == valor) trocadas_.erase(linha);
        else trocadas_.insert(linha);
    }
    void todas() { poe(Base::Todas); }
    void nenhuma() { poe(Base::Nenhuma); }
    void inverte() { invertida_ = !invertida_; }
    void limpa() { poe(Base::Original); }
    // True when no row is ticked except those in trocadas(): the list can then be made
    // without reading the rows nobody touched.
    bool soAsTrocadas() const
    {
        return (base_ == Base::Nenhuma && !invertida_) || (base_ == Base::Todas && invertida_);
    }
    std::vector<int> trocadas() const
    {
        std::vector<int> v(trocadas_.begin(), trocadas_.end());
        std::sort(v.begin(), v.end());
        return v;
    }

private:
    bool semTroca(bool original) const
    {
        const bool b = base_ == Base::Original ? original : base_ == Base::Todas;
        return b != invertida_;
    }
    void poe(Base b)
    {
        base_ = b;
        invertida_ = false;
        trocadas_.clear();
    }
    Base base_ = Base::Original;
    bool invertida_ = false;
    std::unordered_set<int> trocadas_;
};

// ---------------------------------------------------------------- grid model

// The table view's rows over the dialog's query. Rows are read as the view scrolls to them;
// a header click puts the rows in the column's order in the grid only (the query keeps the
// database order, which is the order of the returned list).
class ModeloPesquisa5Report : public QAbstractTableModel {
public:
    explicit ModeloPesquisa5Report(TF_PesquisaGlobal5Report* f)
        : QAbstractTableModel(f)
        , f_(f)
    {
        campo_.fill(-1);
        connect(&f_->DataSource1, &widgets::DataSource::dataSetChanged, this,
                [this](db::DataEvent ev, int) { eventoDados(ev); });
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : linhas_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 11; }

    int linhaDaBase(int linhaGrade) const
    {
        return ordem_.empty() ? linhaGrade : ordem_[static_cast<std::size_t>(linhaGrade)];
    }
    int linhaDaGrade(int linhaBase) const
    {
        if (ordem_.empty()) return linhaBase;
        const auto it = std::find(ordem_.begin(), ordem_.end(), linhaBase);
        return it == ordem_.end() ? -1 : static_cast<int>(it - ordem_.begin());
    }

    // The caller's SEL of a row, as the check box would show it.
    bool selOriginal(int linhaBase) const
    {
        const int c = campo_[TF_PesquisaGlobal5Report::grdColunSelecionado];
        return c >= 0 && f_->Query.valueAt(linhaBase, c).asInt(0) == 1;
    }
    bool marcada(int linhaBase) const { return f_->marcas_->marcada(linhaBase, selOriginal(linhaBase)); }
    void marca(int linhaBase, bool valor)
    {
        f_->marcas_->marca(linhaBase, selOriginal(linhaBase), valor);
        const int g = linhaDaGrade(linhaBase);
        if (g >= 0) emit dataChanged(index(g, 0), index(g, 0));
    }
    void marcasMudaram()
    {
        if (linhas_ > 0) emit dataChanged(index(0, 0), index(linhas_ - 1, 0));
    }

    // Field of the query behind each grid column, looked up again after every opening.
    void liga()
    {
        db::Query& q = f_->Query;
        const auto& colunas = f_->cxGrid1DBTableView1->columns;
        for (std::size_t i = 0; i < campo_.size(); ++i) {
            const QString& nome = colunas[i].fieldName;
            db::Field* c = q.active() && !nome.isEmpty() ? q.findField(nome.toStdString()) : nullptr;
            campo_[i] = c ? c->index() : -1;
        }
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        db::Query& q = f_->Query;
        if (!index.isValid() || !q.active() || index.row() >= linhas_) return {};
        const int linha = linhaDaBase(index.row());
        const int coluna = index.column();
        if (role == Qt::ForegroundRole) return corDoTexto(linha);
        if (coluna == TF_PesquisaGlobal5Report::grdColunSelecionado) {
            if (!f_->multipla_) return {};
            if (role == Qt::CheckStateRole) return marcada(linha) ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::EditRole) return marcada(linha) ? QStringLiteral("1") : QStringLiteral("0");
            if (role == Qt::TextAlignmentRole) return widgets::alignmentData(Qt::AlignCenter);
            return {};
        }
        const int c = campo_[static_cast<std::size_t>(coluna)];
        if (c < 0) return {};
        const db::Field& campo = q.field(c);
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return widgets::GridModel::displayText(q.valueAt(linha, c), campo.dataType());
        if (role == Qt::TextAlignmentRole)
            return widgets::alignmentData(widgets::GridModel::alignmentFor({}, campo.dataType()) | Qt::AlignVCenter);
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.column() != TF_PesquisaGlobal5Report::grdColunSelecionado || !f_->multipla_
            || role != Qt::CheckStateRole || index.row() >= linhas_)
            return false;
        marca(linhaDaBase(index.row()), value.toInt() == Qt::Checked);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == TF_PesquisaGlobal5Report::grdColunSelecionado && f_->multipla_) fl |= Qt::ItemIsUserCheckable;
        return fl;
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || section < 0 || section >= 11) return QAbstractTableModel::headerData(section, o, role);
        if (role == Qt::DisplayRole) return f_->cxGrid1DBTableView1->columns[static_cast<std::size_t>(section)].caption;
        if (role == Qt::TextAlignmentRole) return widgets::alignmentData(Qt::AlignCenter);
        return {};
    }

    bool canFetchMore(const QModelIndex& parent) const override
    {
        const db::Query& q = f_->Query;
        return !parent.isValid() && q.active() && !q.allFetched() && ordem_.empty();
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid()) return;
        widgets::guarded(this, [this] { f_->Query.fetchMore(f_->Query.pageSize); });
    }

    // Reads every row of the result without telling the view about each page; the view
    // hears of them once at the end.
    void leTudo()
    {
        emLote_ = true;
        try {
            f_->Query.fetchAll();
        } catch (...) {
            emLote_ = false;
            recarrega();
            throw;
        }
        emLote_ = false;
    }

    // Header click: the grid's own sort, ascending on the first click and turning over on
    // each further click of the same header. It needs every row of the result.
    void ordena(int coluna, Qt::SortOrder sentido)
    {
        db::Query& q = f_->Query;
        colunaOrdem_ = coluna;
        sentido_ = sentido;
        if (!q.active()) return;
        const int atual = linhaAtualDaBase();
        widgets::WaitCursor ampulheta;
        leTudo();
        const int n = q.fetchedCount();
        struct Chave {
            int tipo = 0; // nulls first, then numbers and dates, then texts
            double numero = 0;
            std::optional<QCollatorSortKey> texto;
        };
        QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
        collator.setNumericMode(false);
        std::vector<Chave> chaves;
        chaves.reserve(static_cast<std::size_t>(n));
        const int c = campo_[static_cast<std::size_t>(coluna)];
        for (int r = 0; r < n; ++r) {
            Chave k;
            if (coluna == TF_PesquisaGlobal5Report::grdColunSelecionado) {
                k.tipo = 1;
                k.numero = marcada(r) ? 1 : 0;
            } else if (c >= 0) {
                const db::Value v = q.valueAt(r, c);
                switch (v.kind()) {
                case db::Value::Kind::Null: break;
                case db::Value::Kind::Integer:
                case db::Value::Kind::Float:
                case db::Value::Kind::DateTime:
                    k.tipo = 1;
                    k.numero = v.kind() == db::Value::Kind::DateTime ? v.asDateTime() : v.asFloat();
                    break;
                default:
                    k.tipo = 2;
                    k.texto = collator.sortKey(QString::fromStdString(v.asString()));
                    break;
                }
            }
            chaves.push_back(std::move(k));
        }
        std::vector<int> ordem(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) ordem[static_cast<std::size_t>(r)] = r;
        auto menor = [&](int a, int b) {
            const Chave& x = chaves[static_cast<std::size_t>(a)];
            const Chave& y = chaves[static_cast<std::size_t>(b)];
            if (x.tipo != y.tipo) return x.tipo < y.tipo;
            if (x.tipo == 1) return x.numero < y.numero;
            if (x.tipo == 2) return x.texto->compare(*y.texto) < 0;
            return false;
        };
        if (sentido == Qt::AscendingOrder) std::stable_sort(ordem.begin(), ordem.end(), menor);
        else std::stable_sort(ordem.begin(), ordem.end(), [&](int a, int b) { return menor(b, a); });
        beginResetModel();
        ordem_ = std::move(ordem);
        linhas_ = n;
        endResetModel();
        vaiPara(atual >= 0 ? linhaDaGrade(atual) : 0);
    }
    void esqueceOrdem()
    {
        colunaOrdem_ = -1;
        f_->cxGrid1->horizontalHeader()->setSortIndicatorShown(false);
    }
    int colunaOrdem() const { return colunaOrdem_; }
    Qt::SortOrder sentido() const { return sentido_; }

    int linhaAtualDaBase() const
    {
        const QModelIndex i = f_->cxGrid1->currentIndex();
        return i.isValid() && i.row() < linhas_ ? linhaDaBase(i.row()) : -1;
    }
    void vaiPara(int linhaGrade)
    {
        if (linhaGrade < 0 || linhaGrade >= linhas_) return;
        QTableView* v = f_->cxGrid1;
        int coluna = v->currentIndex().isValid() ? v->currentIndex().column() : -1;
        if (coluna < 0 || v->isColumnHidden(coluna))
            for (coluna = 0; coluna < 11 && v->isColumnHidden(coluna); ++coluna) {
            }
        v->setCurrentIndex(index(linhaGrade, std::min(coluna, 10)));
    }

    void recarrega()
    {
        beginResetModel();
        ordem_.clear();
        const db::Query& q = f_->Query;
        linhas_ = q.active() ? q.fetchedCount() : 0;
        endResetModel();
    }

private:
    QVariant corDoTexto(int linhaBase) const
    {
        // The selected row's white on navy comes from the view's palette (highlighted text).
        const int c = campo_[TF_PesquisaGlobal5Report::grdAtivo];
        if (f_->painelAtivo_) {
            const db::Value v = c >= 0 ? f_->Query.valueAt(linhaBase, c) : db::Value();
            const QString texto = widgets::GridModel::displayText(v, c >= 0 ? f_->Query.field(c).dataType() : db::FieldType::Unknown);
            if (texto != QLatin1String("1")) return QBrush(Qt::red);
        }
        return QBrush(Qt::black);
    }

    void eventoDados(db::DataEvent ev)
    {
        switch (ev) {
        case db::DataEvent::Opened:
        case db::DataEvent::Closed:
            // A new result, or none: the ticks belonged to the rows that went.
            f_->marcas_->limpa();
            liga();
            recarrega();
            break;
        case db::DataEvent::RowsFetched: {
            if (emLote_ || !ordem_.empty()) break;
            const int agora = f_->Query.fetchedCount();
            if (agora > linhas_) {
                beginInsertRows({}, linhas_, agora - 1);
                linhas_ = agora;
                endInsertRows();
            }
            break;
        }
        default:
            break;
        }
    }

    TF_PesquisaGlobal5Report* f_;
    std::array<int, 11> campo_{};
    int linhas_ = 0;
    bool emLote_ = false;
    std::vector<int> ordem_; // grid row -> query row while sorted by a header
    int colunaOrdem_ = -1;
    Qt::SortOrder sentido_ = Qt::AscendingOrder;
};

// ---------------------------------------------------------------- the dialog

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* owner)
    : TF_Global_Form5(owner)
    , marcas_(std::make_unique<MarcasSelecao>())
{
    setObjectName(QStringLiteral("F_PesquisaGlobal5Report"));
    setCaption(QStringLiteral("Pesquisa "));
    resize(680, 460);
    add(&DataSource1, QStringLiteral("DataSource1"), QStringLiteral("TDataSource"));
    Query.name = "Query";

    B_OK = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&OK"), QString(), 65, 26), QStringLiteral("B_OK"),
               QStringLiteral("TSpeedButton"));
    framework::addToToolbar(toolbar_, B_OK);
    B_Cancela = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Cancela"), QString(), 70, 26),
                    QStringLiteral("B_Cancela"), QStringLiteral("TSpeedButton"));
    framework::addToToolbar(toolbar_, B_Cancela);
    ToolButton1 = add(framework::addDivider(toolbar_, 8), QStringLiteral("ToolButton1"), QStringLiteral("TToolButton"));
    B_Localiza = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Localizar"), QStringLiteral("Localiza um registro"), 75, 26),
                     QStringLiteral("B_Localiza"), QStringLiteral("TSpeedButton"));
    framework::addToToolbar(toolbar_, B_Localiza);

    auto* corpo = new QVBoxLayout(clientArea());
    corpo->setContentsMargins(4, 4, 4, 4);
    corpo->setSpacing(4);

    // Search area: column, operator, value, case option.
    Panel1 = add(new QFrame(clientArea()), QStringLiteral("Panel1"), QStringLiteral("TPanel"));
    auto* busca = new QVBoxLayout(Panel1);
    busca->setContentsMargins(0, 0, 0, 0);
    auto* linha1 = new QHBoxLayout;
    ComboBox1 = add(new QComboBox(Panel1), QStringLiteral("ComboBox1"), QStringLiteral("TComboBox"));
    ComboBox1->setMinimumWidth(150);
    ComboBox2 = add(new QComboBox(Panel1), QStringLiteral("ComboBox2"), QStringLiteral("TComboBox"));
    ComboBox2->addItems(operadores());
    Word_Search = add(new QLineEdit(Panel1), QStringLiteral("Word_Search"), QStringLiteral("TEdit"));
    linha1->addWidget(ComboBox1);
    linha1->addWidget(ComboBox2);
    linha1->addWidget(Word_Search, 1);
    busca->addLayout(linha1);
    auto* linha2 = new QHBoxLayout;
    const lookup::OpcoesDeCaixa caixa = lookup::criaOpcoesDeCaixa(*this, Panel1, linha2);
    RadioMaiuscula = caixa.maiuscula;
    RadioMinuscula = caixa.minuscula;
    RadioIdentico = caixa.identico;
    busca->addLayout(linha2);
    corpo->addWidget(Panel1);

    // Active-flag panel.
    pnlAtivo = add(new QFrame(clientArea()), QStringLiteral("pnlAtivo"), QStringLiteral("TPanel"));
    auto* ativo = new QHBoxLayout(pnlAtivo);
    ativo->setContentsMargins(0, 0, 0, 0);
    chkAtivos = add(new QCheckBox(QStringLiteral("Ativos"), pnlAtivo), QStringLiteral("chkAtivos"), QStringLiteral("TCheckBox"));
    chkInativos = add(new QCheckBox(QStringLiteral("Inativos"), pnlAtivo), QStringLiteral("chkInativos"),
                      QStringLiteral("TCheckBox"));
    chkAtivos->setChecked(true);
    ativo->addWidget(chkAtivos);
    ativo->addWidget(chkInativos);
    ativo->addStretch(1);
    corpo->addWidget(pnlAtivo);

    // The grid and its table view.
    cxGrid1 = add(new QTableView(clientArea()), QStringLiteral("cxGrid1"), QStringLiteral("TcxGrid"));
    cxGrid1DBTableView1 = add(new widgets::GridTableView(this), QStringLiteral("cxGrid1DBTableView1"),
                              QStringLiteral("TcxGridDBTableView"));
    cxGrid1DBTableView1->dataSet = &Query;
    cxGrid1DBTableView1->columns.resize(11);
    cxGrid1DBTableView1->columns[grdColunSelecionado].width = 41;
    cxGrid1DBTableView1->columns[1].width = 50;
    cxGrid1DBTableView1->columns[grdAtivo].visible = false;
    modelo_ = new ModeloPesquisa5Report(this);
    cxGrid1->setModel(modelo_);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSortingEnabled(false); // the header click is ours: see cxGrid1DBTableView1HeaderClick
    cxGrid1->setWordWrap(false);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGrid1->verticalHeader()->setDefaultSectionSize(19);
    cxGrid1->horizontalHeader()->setSectionsClickable(true);
    cxGrid1->horizontalHeader()->setHighlightSections(false);
    QPalette pal = cxGrid1->palette();
    for (auto grupo : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(grupo, QPalette::Highlight, kFundoSelecionado);
        pal.setColor(grupo, QPalette::HighlightedText, Qt::white);
    }
    cxGrid1->setPalette(pal);
    corpo->addWidget(cxGrid1, 1);

    // Bottom panel of the multi-select mode.
    pnlMultiplasSelecao = add(new QFrame(clientArea()), QStringLiteral("pnlMultiplasSelecao"), QStringLiteral("TPanel"));
    auto* baixo = new QHBoxLayout(pnlMultiplasSelecao);
    baixo->setContentsMargins(0, 0, 0, 0);
    auto botao = [&](const QString& nome, const QString& dica, int glif) {
        auto* b = add(widgets::makeSpeedButton(pnlMultiplasSelecao, QString(), dica, 28, 24), nome, QStringLiteral("TSpeedButton"));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIcon(glifo(glif));
        baixo->addWidget(b);
        return b;
    };
    b_SelecionarTodos = botao(QStringLiteral("b_SelecionarTodos"), QStringLiteral("Selecionar Todos"), 0);
    b_DesmarcarTodos = botao(QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Desmarcar Todos"), 1);
    b_InverterSelecao = botao(QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter Seleção"), 2);
    baixo->addStretch(1);
    corpo->addWidget(pnlMultiplasSelecao);

    AcaoF3 = new QAction(this);
    AcaoF3->setObjectName(QStringLiteral("AcaoF3"));
    AcaoF3->setShortcut(QKeySequence(Qt::Key_F3));
    AcaoF3->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(AcaoF3);

    // Handlers.
    OnShow = [this] { FormShow(); };
    OnKeyPress = [this](int& k) { FormKeyPress(k); };
    B_OK->OnClick = [this] { B_OKClick(); };
    B_Cancela->OnClick = [this] { B_CancelaClick(); };
    B_Localiza->OnClick = [this] { B_LocalizaClick(); };
    b_SelecionarTodos->OnClick = [this] { b_SelecionarTodosClick(); };
    b_DesmarcarTodos->OnClick = [this] { b_DesmarcarTodosClick(); };
    b_InverterSelecao->OnClick = [this] { b_InverterSelecaoClick(); };
    connect(Word_Search, &QLineEdit::textChanged, this, [this] { Word_SearchChange(); });
    connect(chkAtivos, &QCheckBox::clicked, this, [this] { widgets::guarded(this, [this] { chkAtivosClick(); }); });
    connect(chkInativos, &QCheckBox::clicked, this, [this] { widgets::guarded(this, [this] { chkInativosClick(); }); });
    connect(AcaoF3, &QAction::triggered, this, [this] { widgets::guarded(this, [this] { pesquisa(); }); });
    connect(cxGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { widgets::guarded(this, [this] { cxGrid1DBTableView1DblClick(); }); });
    connect(cxGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int c) { widgets::guarded(this, [this, c] { cxGrid1DBTableView1HeaderClick(c); }); });

    Word_SearchChange();
    LimpaParametros();
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report()
{
    // The view outlives the members below it as a child widget: it must not ask the model
    // about a query that is gone.
    disconnect(cxGrid1->horizontalHeader(), nullptr, this, nullptr);
    cxGrid1->setModel(nullptr);
    delete modelo_;
    modelo_ = nullptr;
    Query.close();
}

void TF_PesquisaGlobal5Report::LimpaParametros()
{
    parametrosPesquisa = TParametrosPesquisa();
}

void TF_PesquisaGlobal5Report::MontaConsulta()
{
    Query.close();
    Query.setSql(instrucao::LinhasDaPesquisaMultipla(parametrosPesquisa.Sql));
    lookup::AbreConsulta(Query);
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open()
{
    // One call at a time: a second Open while the dialog is shown gets nothing.
    if (isVisible()) return std::nullopt;
    std::optional<QStringList> lista;
    try {
        preparaAbertura();
        if (showModal() == QDialog::Accepted) {
            lista.emplace();
            coletaResultado(*lista);
        }
    } catch (...) {
        // Nothing is shown: a caller's statement that cannot be run simply gives no list. What
        // was gathered before a failure while collecting is still the user's choice so far.
    }
    Query.close();
    LimpaParametros();
    return lista;
}

void TF_PesquisaGlobal5Report::preparaAbertura()
{
    TParametrosPesquisa& p = parametrosPesquisa;
    multipla_ = p.utilizaMultiplasSelecao;
    modelo_->esqueceOrdem();
    // 1. selection column and bottom panel
    pnlMultiplasSelecao->setVisible(multipla_);
    // 2. an active-flag column named nowhere but present in the statement
    if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
        p.nomeCampoAtivo = QStringLiteral("ATIVO");
    if (!p.nomeCampoAtivo.isEmpty() && !nomeSimples(p.nomeCampoAtivo))
        throw std::invalid_argument("O nome da coluna de situação não é um nome de coluna simples.");
    // 3. active-flag panel
    painelAtivo_ = !p.nomeCampoAtivo.isEmpty();
    pnlAtivo->setVisible(painelAtivo_);
    auto& colunas = cxGrid1DBTableView1->columns;
    for (auto& c : colunas) {
        c.fieldName.clear();
        c.caption.clear();
    }
    colunas[grdAtivo].fieldName = painelAtivo_ ? p.nomeCampoAtivo : QString();
    // 4. the caller's statement
    MontaConsulta();
    // 5. search area and F3
    Panel1->setVisible(true);
    B_Localiza->setVisible(true);
    AcaoF3->setEnabled(true);
    // 6.-7. search columns: every column but the active flag; the selection flag leaves after
    // the column count of step 10 has been taken.
    ComboBox1->clear();
    const QString ativo = p.nomeCampoAtivo.toUpper();
    int entradaSel = -1;
    std::vector<int> dados;
    for (int i = 0; i < Query.fieldCount(); ++i) {
        const QString nome = QString::fromStdString(Query.field(i).fieldName());
        const QString maiusculo = nome.toUpper();
        if (painelAtivo_ && maiusculo == ativo) continue;
        if (multipla_ && maiusculo == QLatin1String("SEL") && entradaSel < 0) entradaSel = ComboBox1->count();
        ComboBox1->addItem(nome, static_cast<int>(Query.field(i).dataType()));
        if (multipla_ && i == 0) {
            colunas[grdColunSelecionado].fieldName = nome;
            colunas[grdColunSelecionado].caption = nome;
        } else {
            dados.push_back(i);
        }
    }
    // The grid holds nine data columns; a statement with more is refused rather than shown
    // in part.
    if (dados.size() > 9) throw std::invalid_argument("A consulta tem mais colunas do que a grade comporta.");
    for (std::size_t k = 0; k < dados.size(); ++k) {
        const QString nome = QString::fromStdString(Query.field(dados[k]).fieldName());
        colunas[k + 1].fieldName = nome;
        colunas[k + 1].caption = nome;
    }
    // The returned column must exist: in multi-select mode SEL is column 0.
    const std::int64_t resultado = p.ResultField.asInt(-1) - (multipla_ ? 0 : 1);
    if (resultado < 0 || resultado >= Query.fieldCount())
        throw std::invalid_argument("A coluna de resultado não existe na consulta.");
    // 8. data columns without a field, and the hidden ones
    colunas[grdColunSelecionado].visible = multipla_;
    for (std::size_t k = 1; k <= 9; ++k) colunas[k].visible = k <= dados.size();
    colunas[grdAtivo].visible = false;
    // 9. no header over the check boxes
    if (multipla_) colunas[grdColunSelecionado].caption.clear();
    modelo_->liga();
    modelo_->recarrega();
    for (int i = 0; i < 11; ++i) cxGrid1->setColumnHidden(i, !colunas[static_cast<std::size_t>(i)].visible);
    // 10. widths
    columnAutoWidth_ = ComboBox1->count() <= 3;
    ajustaColunas();
    // 11. the selection flag is no search column
    if (entradaSel >= 0) ComboBox1->removeItem(entradaSel);
    // 12. first choices; a number outside the lists takes the first column and "Contendo"
    const std::int64_t campo = p.DefaultField.asInt(0) - 1;
    ComboBox1->setCurrentIndex(campo >= 0 && campo < ComboBox1->count() ? static_cast<int>(campo) : 0);
    const std::int64_t operador = p.DefaultOperator.asInt(0) - 1;
    ComboBox2->setCurrentIndex(operador >= 0 && operador < ComboBox2->count() ? static_cast<int>(operador) : 2);
}

void TF_PesquisaGlobal5Report::ajustaColunas()
{
    QHeaderView* h = cxGrid1->horizontalHeader();
    auto& colunas = cxGrid1DBTableView1->columns;
    h->setStretchLastSection(false);
    if (columnAutoWidth_) {
        for (int i = 0; i < 11; ++i) h->setSectionResizeMode(i, QHeaderView::Stretch);
        h->setSectionResizeMode(grdColunSelecionado, QHeaderView::Fixed);
        cxGrid1->setColumnWidth(grdColunSelecionado, colunas[grdColunSelecionado].width);
        return;
    }
    for (int i = 0; i < 11; ++i) h->setSectionResizeMode(i, QHeaderView::Interactive);
    cxGrid1->resizeColumnsToContents();
    cxGrid1->setColumnWidth(grdColunSelecionado, colunas[grdColunSelecionado].width);
    if (cxGrid1->columnWidth(1) < 50) cxGrid1->setColumnWidth(1, 50);
    for (int i = 0; i < 11; ++i) colunas[static_cast<std::size_t>(i)].width = cxGrid1->columnWidth(i);
}

void TF_PesquisaGlobal5Report::FormShow()
{
    Word_Search->setFocus();
    Word_Search->selectAll();
    chkInativos->setChecked(false);
    chkAtivos->setChecked(true);
    // The search of the opening never accepts by itself.
    naAbertura_ = true;
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{naAbertura_};
    pesquisa();
}

void TF_PesquisaGlobal5Report::FormKeyPress(int& Key)
{
    if (Key == 27) {
        Key = 0;
        B_CancelaClick();
        return;
    }
    if (Key != 13) return;
    Key = 0;
    if (Word_Search->hasFocus()) {
        pesquisa();
        if (isVisible()) cxGrid1->setFocus();
        return;
    }
    B_OKClick();
}

void TF_PesquisaGlobal5Report::B_OKClick()
{
    // Accepted while the dialog is still being shown, the modal loop would not have started
    // yet and would then wait on a hidden window: the acceptance waits for the loop.
    if (naAbertura_) {
        QMetaObject::invokeMethod(this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
        return;
    }
    done(QDialog::Accepted);
}

void TF_PesquisaGlobal5Report::B_CancelaClick() { close(); }

void TF_PesquisaGlobal5Report::B_LocalizaClick() { pesquisa(); }

void TF_PesquisaGlobal5Report::Word_SearchChange() { B_Localiza->setEnabled(!Word_Search->text().isEmpty()); }

void TF_PesquisaGlobal5Report::chkAtivosClick() { pesquisa(); }

void TF_PesquisaGlobal5Report::chkInativosClick() { pesquisa(); }

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick()
{
    if (modelo_->rowCount() == 0) return;
    marcas_->todas();
    modelo_->marcasMudaram();
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick()
{
    if (modelo_->rowCount() == 0) return;
    marcas_->nenhuma();
    modelo_->marcasMudaram();
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick()
{
    if (modelo_->rowCount() == 0) return;
    marcas_->inverte();
    modelo_->marcasMudaram();
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick()
{
    const int linha = modelo_->linhaAtualDaBase();
    if (multipla_ && linha >= 0) modelo_->marca(linha, true);
    B_OKClick();
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1HeaderClick(int coluna)
{
    if (coluna < 0 || coluna >= 11) return;
    const Qt::SortOrder sentido = modelo_->colunaOrdem() == coluna && modelo_->sentido() == Qt::AscendingOrder
                                      ? Qt::DescendingOrder
                                      : Qt::AscendingOrder;
    QHeaderView* h = cxGrid1->horizontalHeader();
    h->setSortIndicatorShown(true);
    h->setSortIndicator(coluna, sentido);
    modelo_->ordena(coluna, sentido);
}

void TF_PesquisaGlobal5Report::pesquisa()
{
    if (painelAtivo_ && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
        widgets::Dialogs::message(kMensagemSituacao, widgets::MsgType::Information, widgets::Ok, this);
        return;
    }
    // The condition first: a value the column cannot be compared with is told to the user and
    // ends the search here, with the list and its ticks as they were.
    std::optional<lookup::Condicao> condicao;
    const QString coluna = ComboBox1->currentText();
    if (!coluna.isEmpty()) {
        const auto tipo = static_cast<db::FieldType>(ComboBox1->currentData().toInt());
        const lookup::OpcaoCaixa caixa = RadioMaiuscula->isChecked()   ? lookup::OpcaoCaixa::Maiusculas
                                         : RadioMinuscula->isChecked() ? lookup::OpcaoCaixa::Minusculas
                                                                       : lookup::OpcaoCaixa::Identico;
        condicao = lookup::MontaCondicao(coluna, tipo, ComboBox2->currentText(), Word_Search->text(), caixa, this);
    }
    // The caller's statement again, which also lets go of every tick once the search has
    // its first page.
    const QString situacao = painelAtivo_ && chkAtivos->isChecked() != chkInativos->isChecked()
                                 ? instrucao::CondicaoDeSituacao(parametrosPesquisa.nomeCampoAtivo,
                                                                 chkAtivos->isChecked(), condicao.has_value())
                                 : QString();
    std::vector<std::string> linhas = instrucao::LinhasDaPesquisaMultipla(
        parametrosPesquisa.Sql, condicao ? condicao->linha : QString(), situacao);
    {
        widgets::WaitCursor ampulheta;
        lookup::ReabreConsulta(Query, std::move(linhas), [&](db::Query& q) {
            if (condicao && condicao->parametro) q.paramByName(lookup::kParametroValor).setValue(*condicao->parametro);
        }, this);
    }
    if (modelo_->colunaOrdem() >= 0) modelo_->ordena(modelo_->colunaOrdem(), modelo_->sentido());
    if (Query.isEmpty()) return;
    modelo_->vaiPara(0);
    if (!naAbertura_ && exatamenteUmaLinha()) B_OKClick();
}

bool TF_PesquisaGlobal5Report::exatamenteUmaLinha()
{
    if (!Query.active() || Query.fetchedCount() != 1) return false;
    return Query.allFetched() || Query.fetchMore(1) == 0;
}

void TF_PesquisaGlobal5Report::coletaResultado(QStringList& lista)
{
    if (!Query.active()) return;
    const int campo = static_cast<int>(parametrosPesquisa.ResultField.asInt(1)) - (multipla_ ? 0 : 1);
    const db::FieldType tipo = Query.field(campo).dataType();
    auto texto = [&](int linha) {
        // SEL itself holds the tick, as the grid shows it.
        if (multipla_ && campo == 0) return modelo_->marcada(linha) ? QStringLiteral("1") : QStringLiteral("0");
        return widgets::GridModel::displayText(Query.valueAt(linha, campo), tipo);
    };
    if (!multipla_) {
        const int linha = modelo_->linhaAtualDaBase();
        if (linha >= 0) lista << texto(linha);
        return;
    }
    if (exatamenteUmaLinha()) {
        lista << texto(0);
        return;
    }
    // The rows the user ticked, in the order the database gave them.
    if (marcas_->soAsTrocadas()) {
        for (int linha : marcas_->trocadas()) lista << texto(linha);
        return;
    }
    modelo_->leTudo();
    const int n = Query.fetchedCount();
    for (int linha = 0; linha < n; ++linha)
        if (modelo_->marcada(linha)) lista << texto(linha);
}
