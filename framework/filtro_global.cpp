#include "filtro_global.h"
#include "filtro_sql.h"
#include "list_statement.h"

#include "foundation/date_format.h"

#include "db/error.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <stdexcept>

namespace {

const QColor kNavy(0, 0, 128);

// The criterion is typed by hand; past this it is pasted text nobody reads, and each
// validation would push it through the tokenizer and the engine again.
constexpr qsizetype kTamanhoMaximoCriterio = qsizetype{64} * 1024;

QFont fonteDaTela(int pontos = 8, bool negrito = false)
{
    QFont f(QStringLiteral("MS Sans Serif"), pontos);
    f.setBold(negrito);
    return f;
}

void pintaTexto(QWidget* w, QPalette::ColorRole papel)
{
    QPalette p = w->palette();
    p.setColor(papel, kNavy);
    w->setPalette(p);
}

QLabel* rotulo(QWidget* pai, const QString& texto, int x, int y)
{
    auto* l = new QLabel(texto, pai);
    l->setFont(fonteDaTela(8, true));
    pintaTexto(l, QPalette::WindowText);
    l->move(x, y);
    l->adjustSize();
    return l;
}

widgets::SpeedButton* botao(QWidget* pai, const QString& legenda, const QString& dica, int x, int y, int largura,
                            int altura, bool negrito)
{
    auto* b = new widgets::SpeedButton(pai);
    b->setCaption(legenda);
    b->setToolTip(dica);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFont(fonteDaTela(8, negrito));
    b->setGeometry(x, y, largura, altura);
    return b;
}

QListWidget* listBox(QWidget* pai, int x, int y, int largura, int altura)
{
    auto* l = new QListWidget(pai);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setGeometry(x, y, largura, altura);
    return l;
}

// The list box's selected item as the toolkit means it: the current item only when it is
// also selected (Qt makes an item current on focus without selecting it).
int itemIndex(const QListWidget* l)
{
    const QListWidgetItem* it = l->currentItem();
    return it && it->isSelected() ? l->currentRow() : -1;
}

void apagaItem(QListWidget* l, int linha)
{
    delete l->takeItem(linha);
    // The toolkit's list box has no selection after its selected item is deleted.
    l->setCurrentRow(-1);
    l->clearSelection();
}

// Sorted list boxes order their items without regard to case.
void insereOrdenado(QListWidget* l, const QString& texto)
{
    int i = 0;
    while (i < l->count() && QString::compare(l->item(i)->text(), texto, Qt::CaseInsensitive) <= 0)
        ++i;
    l->insertItem(i, texto);
}

QString nomeEntreAspas(const QString& campo)
{
    QString q = campo;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Typed text goes into the statement only as a string literal, apostrophes doubled.
QString semApostrofos(const QString& v)
{
    QString r = v;
    r.replace(QLatin1Char('\''), QStringLiteral("''"));
    return r;
}

QChar separadorDeData()
{
    for (QChar c : foundation::shortDateFormat())
        if (!c.isLetter()) return c;
    return QLatin1Char('/');
}

bool campoTexto(db::FieldType t)
{
    return t == db::FieldType::String || t == db::FieldType::FixedChar || t == db::FieldType::WideString;
}

bool campoData(db::FieldType t) { return t == db::FieldType::DateTime || t == db::FieldType::Date; }

void mensagemErro(QWidget* pai, const QString& texto)
{
    widgets::Dialogs::message(texto, widgets::MsgType::Error, widgets::Ok, pai);
}

} // namespace

QString ListaParaCommaText(const QStringList& itens)
{
    if (itens.size() == 1 && itens[0].isEmpty()) return QStringLiteral("\"\"");
    QStringList saida;
    for (const QString& item : itens) {
        bool aspas = false;
        for (QChar c : item)
            if (c.unicode() <= u' ' || c == u'"' || c == u',') {
                aspas = true;
                break;
            }
        saida << (aspas ? nomeEntreAspas(item) : item);
    }
    return saida.join(QLatin1Char(','));
}

QStringList CommaTextParaLista(const QString& entrada)
{
    // The toolkit reads up to a NUL character.
    const QString s = entrada.left(entrada.indexOf(QChar(0)) < 0 ? entrada.size() : entrada.indexOf(QChar(0)));
    const qsizetype n = s.size();
    auto branco = [&](qsizetype i) { return s[i].unicode() >= 1 && s[i].unicode() <= u' '; };
    QStringList itens;
    qsizetype i = 0;
    while (i < n && branco(i))
        ++i;
    while (i < n) {
        QString item;
        if (s[i] == u'"') {
            ++i;
            while (i < n) {
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            const qsizetype inicio = i;
            while (i < n && s[i].unicode() > u' ' && s[i] != u',')
                ++i;
            item = s.mid(inicio, i - inicio);
        }
        itens << item;
        while (i < n && branco(i))
            ++i;
        if (i < n && s[i] == u',') {
            if (i + 1 == n) itens << QString();
            do
                ++i;
            while (i < n && branco(i));
        }
    }
    return itens;
}

TF_FiltroGlobal::TF_FiltroGlobal(QWidget* owner)
    : widgets::Form(owner)
{
    // Dialog border, system menu only, not resizable.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setCaption(QStringLiteral("Filtro"));
    setFont(fonteDaTela());
    setFixedSize(477, 348);

    PageControl1 = add(new QTabWidget(this), QStringLiteral("PageControl1"), QStringLiteral("TPageControl"));
    PageControl1->setGeometry(0, 37, 477, 348 - 37);
    TabSheet1 = add(new QWidget, QStringLiteral("TabSheet1"), QStringLiteral("TTabSheet"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Critério de Seleção"));
    TabSheet2 = add(new QWidget, QStringLiteral("TabSheet2"), QStringLiteral("TTabSheet"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Classificação"));

    ListFieldOrder = add(listBox(TabSheet2, 2, 16, 177, 265), QStringLiteral("ListFieldOrder"), QStringLiteral("TListBox"));
    ListFieldOrderSelect = add(listBox(TabSheet2, 288, 18, 177, 265), QStringLiteral("ListFieldOrderSelect"),
                               QStringLiteral("TListBox"));
    B_adiciona = add(botao(TabSheet2, QStringLiteral("&Adiciona >>"), {}, 184, 32, 97, 25, false),
                     QStringLiteral("B_adiciona"), QStringLiteral("TSpeedButton"));
    B_Remove = add(botao(TabSheet2, QStringLiteral("<< &Remove"), {}, 184, 64, 97, 25, false), QStringLiteral("B_Remove"),
                   QStringLiteral("TSpeedButton"));

    MemoWhere = add(new QPlainTextEdit(TabSheet1), QStringLiteral("MemoWhere"), QStringLiteral("TMemo"));
    MemoWhere->setGeometry(2, 182, 464, 108);
    MemoWhere->setFont(fonteDaTela(10));
    pintaTexto(MemoWhere, QPalette::Text);
    ListFieldWhere = add(listBox(TabSheet1, 2, 16, 223, 124), QStringLiteral("ListFieldWhere"), QStringLiteral("TListBox"));
    Label1 = add(rotulo(TabSheet1, QStringLiteral("Campos disponíveis"), 2, 0), QStringLiteral("Label1"),
                 QStringLiteral("TLabel"));
    Label2 = add(rotulo(TabSheet1, QStringLiteral("Critério"), 8, 160), QStringLiteral("Label2"), QStringLiteral("TLabel"));
    GroupBox1 = add(new QGroupBox(QStringLiteral("Operadores"), TabSheet1), QStringLiteral("GroupBox1"),
                    QStringLiteral("TGroupBox"));
    GroupBox1->setGeometry(240, 10, 225, 129);
    GroupBox1->setFont(fonteDaTela(8, true));
    pintaTexto(GroupBox1, QPalette::WindowText);

    struct Operador {
        widgets::SpeedButton* TF_FiltroGlobal::*membro;
        const char* nome;
        const char* legenda;
        const char* dica;
        int x, y, largura;
        bool negrito;
    };
    // In numeric order of their names, as declared.
    static const Operador operadores[] = {
        {&TF_FiltroGlobal::SpeedButton3, "SpeedButton3", "=", "Igual", 61, 16, 25, true},
        {&TF_FiltroGlobal::SpeedButton4, "SpeedButton4", "(", "Abre Parênteses", 61, 94, 25, true},
        {&TF_FiltroGlobal::SpeedButton5, "SpeedButton5", ")", "Fecha Parênteses", 88, 94, 25, true},
        {&TF_FiltroGlobal::SpeedButton6, "SpeedButton6", "<>", "Diferente", 88, 16, 25, true},
        {&TF_FiltroGlobal::SpeedButton7, "SpeedButton7", "Iniciado por", "", 124, 16, 85, false},
        {&TF_FiltroGlobal::SpeedButton8, "SpeedButton8", "OU", "", 11, 72, 38, false},
        {&TF_FiltroGlobal::SpeedButton9, "SpeedButton9", "E", "", 11, 32, 38, false},
        {&TF_FiltroGlobal::SpeedButton10, "SpeedButton10", "Finalizado por", "", 124, 42, 85, false},
        {&TF_FiltroGlobal::SpeedButton11, "SpeedButton11", "Contendo", "", 124, 68, 85, false},
        {&TF_FiltroGlobal::SpeedButton12, "SpeedButton12", "Período", "", 124, 94, 85, false},
        {&TF_FiltroGlobal::SpeedButton13, "SpeedButton13", "<=", "Menor ou Igual", 88, 42, 25, true},
        {&TF_FiltroGlobal::SpeedButton14, "SpeedButton14", "<", "Menor", 61, 42, 25, true},
        {&TF_FiltroGlobal::SpeedButton15, "SpeedButton15", ">=", "Maior ou Igual", 88, 68, 25, true},
        {&TF_FiltroGlobal::SpeedButton16, "SpeedButton16", ">", "Maior", 61, 68, 25, true},
    };
    for (const Operador& o : operadores) {
        this->*o.membro = add(botao(GroupBox1, QString::fromUtf8(o.legenda), QString::fromUtf8(o.dica), o.x, o.y,
                                    o.largura, 25, o.negrito),
                              QString::fromUtf8(o.nome), QStringLiteral("TSpeedButton"));
    }

    Label3 = add(rotulo(TabSheet2, QStringLiteral("Campos disponíveis"), 3, 1), QStringLiteral("Label3"),
                 QStringLiteral("TLabel"));
    Label4 = add(rotulo(TabSheet2, QStringLiteral("Classificar por"), 289, 1), QStringLiteral("Label4"),
                 QStringLiteral("TLabel"));
    SpeedButton1 = add(botao(TabSheet1, QStringLiteral("&Limpar"), {}, 56, 154, 97, 25, false),
                       QStringLiteral("SpeedButton1"), QStringLiteral("TSpeedButton"));
    SpeedButton2 = add(botao(TabSheet1, QStringLiteral("&Restaurar"), {}, 156, 154, 97, 25, false),
                       QStringLiteral("SpeedButton2"), QStringLiteral("TSpeedButton"));
    Query1.name = "Query1";
    ckDesc = add(new QCheckBox(QStringLiteral("Decrescente"), TabSheet2), QStringLiteral("ckDesc"),
                 QStringLiteral("TCheckBox"));
    ckDesc->move(192, 264);

    // The white toolbar strip across the top.
    Panel_ToolBar = add(new widgets::ToolBarStrip(this, 76, 26), QStringLiteral("Panel_ToolBar"), QStringLiteral("TPanel"));
    Panel_ToolBar->setGeometry(0, 0, 477, 37);
    Panel_TopToolBar = add(new QWidget(Panel_ToolBar), QStringLiteral("Panel_TopToolBar"), QStringLiteral("TPanel"));
    Panel_TopToolBar->setGeometry(0, 0, 477, 5);
    ToolBar1 = add(Panel_ToolBar->toolBar(), QStringLiteral("ToolBar1"), QStringLiteral("TToolBar"));
    B_OK = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&OK"), {}, 76, 26), QStringLiteral("B_OK"),
               QStringLiteral("TSpeedButton"));
    Panel_ToolBar->addButton(B_OK, 76);
    B_Cancela = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Cancela"), {}, 76, 26),
                    QStringLiteral("B_Cancela"), QStringLiteral("TSpeedButton"));
    Panel_ToolBar->addButton(B_Cancela, 76);
    // The strip draws its bottom line with the one frame it owns directly.
    QWidget* linha = nullptr;
    for (QFrame* f : Panel_ToolBar->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        linha = f;
    Bevel_Panel = add(linha ? linha : new QWidget(Panel_ToolBar), QStringLiteral("Bevel_Panel"), QStringLiteral("TBevel"));

    PageControl1->setCurrentIndex(0);

    // Event bindings.
    B_OK->OnClick = [this] { B_OKClick(); };
    B_Cancela->OnClick = [this] { B_CancelaClick(); };
    B_adiciona->OnClick = [this] { B_adicionaClick(); };
    B_Remove->OnClick = [this] { B_RemoveClick(); };
    SpeedButton1->OnClick = [this] { SpeedButton1Click(); };
    SpeedButton2->OnClick = [this] { SpeedButton2Click(); };
    SpeedButton3->OnClick = [this] { SpeedButton3Click(); };
    SpeedButton4->OnClick = [this] { SpeedButton4Click(); };
    SpeedButton5->OnClick = [this] { SpeedButton5Click(); };
    SpeedButton6->OnClick = [this] { SpeedButton6Click(); };
    SpeedButton7->OnClick = [this] { SpeedButton7Click(); };
    SpeedButton8->OnClick = [this] { SpeedButton8Click(); };
    SpeedButton9->OnClick = [this] { SpeedButton9Click(); };
    SpeedButton10->OnClick = [this] { SpeedButton10Click(); };
    SpeedButton11->OnClick = [this] { SpeedButton11Click(); };
    SpeedButton12->OnClick = [this] { SpeedButton12Click(); };
    SpeedButton13->OnClick = [this] { SpeedButton13Click(); };
    SpeedButton14->OnClick = [this] { SpeedButton14Click(); };
    SpeedButton15->OnClick = [this] { SpeedButton15Click(); };
    SpeedButton16->OnClick = [this] { SpeedButton16Click(); };
    connect(ListFieldWhere, &QListWidget::itemDoubleClicked, this,
            [this] { widgets::guarded(ListFieldWhere, [this] { ListFieldWhereDblClick(); }); });
    connect(ListFieldOrder, &QListWidget::itemDoubleClicked, this,
            [this] { widgets::guarded(ListFieldOrder, [this] { ListFieldOrderDblClick(); }); });
    connect(ListFieldOrderSelect, &QListWidget::itemDoubleClicked, this,
            [this] { widgets::guarded(ListFieldOrderSelect, [this] { ListFieldOrderSelectDblClick(); }); });
}

TF_FiltroGlobal::~TF_FiltroGlobal() = default;

QString TF_FiltroGlobal::OrderSelectCommaText() const
{
    QStringList itens;
    for (int i = 0; i < ListFieldOrderSelect->count(); ++i)
        itens << ListFieldOrderSelect->item(i)->text();
    return ListaParaCommaText(itens);
}

void TF_FiltroGlobal::SetOrderSelectCommaText(const QString& texto)
{
    ListFieldOrderSelect->clear();
    ListFieldOrderSelect->addItems(CommaTextParaLista(texto));
}

QString TF_FiltroGlobal::Filtro(db::Query*& MainTable, bool Oculto)
{
    if (!MainTable) db::usageError("TF_FiltroGlobal::Filtro: no query to filter");
    MTable = MainTable;
    db::Query& q = *MTable;

    ParametersValues.clear();
    ParametersCount = q.paramCount();
    for (int i = 0; i < q.paramCount(); ++i) {
        const db::Param& p = q.param(i);
        ParametersValues.push_back({p.value(), p.name(), static_cast<int>(p.dataType())});
    }

    ListFieldWhere->clear();
    for (int i = 0; i < q.fieldCount(); ++i)
        insereOrdenado(ListFieldWhere, QString::fromStdString(q.field(i).fieldName()));

    ListFieldOrder->clear();
    for (int i = 0; i < q.fieldCount(); ++i) {
        const QString nome = QString::fromStdString(q.field(i).fieldName());
        const QString decrescente = nome + QStringLiteral(" desc");
        bool escolhido = false;
        for (int j = 0; j < ListFieldOrderSelect->count() && !escolhido; ++j) {
            const QString item = ListFieldOrderSelect->item(j)->text();
            escolhido = item.compare(nome, Qt::CaseInsensitive) == 0 || item.compare(decrescente, Qt::CaseInsensitive) == 0;
        }
        if (!escolhido) insereOrdenado(ListFieldOrder, nome);
    }

    StrWhere = MemoWhere->toPlainText();

    if (Oculto) {
        B_OKClick();
        return ResultCommand;
    }
    if (showModal() == QDialog::Accepted) return ResultCommand;
    return QString::fromStdString(MTable->sqlText());
}

QString TF_FiltroGlobal::Filtro(db::Query& MainTable, bool Oculto)
{
    db::Query* q = &MainTable;
    return Filtro(q, Oculto);
}

void TF_FiltroGlobal::recusa(const QString& motivo)
{
    mensagemErro(this, QStringLiteral("Erro no filtro!") + QLatin1Char('\r')
                           + QStringLiteral("Verifique se o CRITÉRIO DE SELEÇÃO não possui erros.") + QLatin1Char('\r')
                           + motivo);
    throw db::Abort();
}

void TF_FiltroGlobal::B_OKClick()
{
    const QString M = MemoWhere->toPlainText();
    const QString E = CONDICAO_EXTRA;
    const bool temM = !M.trimmed().isEmpty();
    const bool temE = !E.trimmed().isEmpty();

    // Each text on its own, so that neither can undo the other's parentheses (a criterion
    // "a) OR (b" would otherwise lift the extra condition the list screen imposes).
    if (temM) {
        if (M.toUtf8().size() > kTamanhoMaximoCriterio)
            recusa(QStringLiteral("O critério do filtro é longo demais (máximo de 64 KB)."));
        const QString motivo = MotivoRecusaCondicao(M, QStringLiteral("critério"));
        if (!motivo.isEmpty()) recusa(motivo);
    }
    if (temE) {
        const QString motivo = MotivoRecusaCondicao(E, QStringLiteral("condição extra"));
        if (!motivo.isEmpty()) recusa(motivo);
    }

    const QString C = instrucao::CriterioDoFiltro(M, E);

    const bool temL = ListFieldOrderSelect->count() > 0;
    QString L;
    if (temL) {
        L = AjustaOrderBy(OrderSelectCommaText()).trimmed();
        const QString motivo = MotivoRecusaClassificacao(L);
        if (!motivo.isEmpty()) recusa(motivo);
    }

    const instrucao::InstrucoesDoFiltro instrucoes =
        instrucao::MontaFiltro(SQL_MAINTABLE, C, temL ? std::optional<QString>(L) : std::nullopt);
    ResultCommand = instrucoes.resultado;

    try {
        widgets::WaitCursor ampulheta;
        Query1.close();
        Query1.setSqlText(instrucoes.teste.toStdString());
        Query1.userText = true;
        for (const ParametroSalvo& p : ParametersValues) {
            db::Param& destino = Query1.paramByName(p.name);
            destino.setValue(p.value);
            destino.setDataType(static_cast<db::FieldType>(p.dataType));
        }
        Query1.open();
        Query1.close();
    } catch (const db::Abort&) {
        throw;
    } catch (const std::exception& e) {
        Query1.close();
        recusa(QString::fromUtf8(e.what()));
    }
    done(QDialog::Accepted);
}

void TF_FiltroGlobal::B_CancelaClick() { done(QDialog::Rejected); }

QString TF_FiltroGlobal::AjustaOrderBy(const QString& L)
{
    QString r = L;
    for (;;) {
        const qsizetype p = r.indexOf(QStringLiteral(" desc\""), 0, Qt::CaseInsensitive);
        if (p < 0) break;
        r.remove(p + 5, 1);
        r.insert(p, QLatin1Char('"'));
    }
    return r;
}

QString TF_FiltroGlobal::campoSelecionado() const
{
    const int i = itemIndex(ListFieldWhere);
    return i < 0 ? QString() : ListFieldWhere->item(i)->text();
}

void TF_FiltroGlobal::acrescenta(const QString& texto)
{
    MemoWhere->setPlainText(MemoWhere->toPlainText() + texto);
}

QString TF_FiltroGlobal::FormataValor(const QString& V)
{
    const QString campo = campoSelecionado();
    const db::Field* f = (MTable && !campo.isEmpty()) ? MTable->findField(campo.toStdString()) : nullptr;
    const db::FieldType tipo = f ? f->dataType() : db::FieldType::Unknown;
    if (campoTexto(tipo)) return QLatin1Char('\'') + semApostrofos(V) + QLatin1Char('\'');
    if (campoData(tipo)) {
        const QChar sep = separadorDeData();
        int dia = 0, mes = 0, ano = 0;
        if (!LeDataDigitada(V, sep, dia, mes, ano)) {
            mensagemErro(this, QStringLiteral("Data Inválida!") + QStringLiteral("\n\r")
                                   + QStringLiteral("Estilo válido : DD/MM/AAAA"));
            throw db::Abort();
        }
        auto digitos = [](int n, int largura) { return QString::number(n).rightJustified(largura, QLatin1Char('0')); };
        const QString digitada = digitos(dia, 2) + sep + digitos(mes, 2) + sep + digitos(ano, 4);
        return QStringLiteral("TO_DATE('") + digitada + QStringLiteral("', 'DD-MM-YYYY')");
    }
    return V;
}

QString TF_FiltroGlobal::Expressao(const QString& titulo, const QString& operador)
{
    const QString resposta = widgets::Dialogs::input(titulo, QString(), QString(), this);
    const QString campo = campoSelecionado();
    if (campo.isEmpty()) {
        mensagemErro(this, QStringLiteral("Selecione um campo disponível!"));
        return {};
    }
    if (resposta.isEmpty()) return {};
    return QLatin1Char(' ') + nomeEntreAspas(campo) + QLatin1Char(' ') + operador.trimmed() + QLatin1Char(' ')
        + FormataValor(resposta);
}

QString TF_FiltroGlobal::ExpressaoLike(int opcao)
{
    const QString campo = campoSelecionado();
    if (campo.isEmpty()) throw std::runtime_error("Nenhum campo foi selecionado !");
    QString legenda;
    switch (opcao) {
    case 1: legenda = QStringLiteral("Iniciado por"); break;
    case 2: legenda = QStringLiteral("Contendo"); break;
    case 3: legenda = QStringLiteral("Finalizado por"); break;
    default: break;
    }
    const QString resposta = widgets::Dialogs::input(legenda, QString(), QString(), this);
    if (resposta.isEmpty()) return {};
    const QString A = semApostrofos(resposta.trimmed());
    QString P;
    switch (opcao) {
    case 1: P = QLatin1Char('\'') + A + QStringLiteral("%'"); break;
    case 2: P = QStringLiteral("'%") + A + QStringLiteral("%'"); break;
    case 3: P = QStringLiteral("'%") + A + QLatin1Char('\''); break;
    default: break;
    }
    return QLatin1Char(' ') + nomeEntreAspas(campo) + QStringLiteral(" like ") + P;
}

// --- handlers

void TF_FiltroGlobal::B_adicionaClick()
{
    const int i = itemIndex(ListFieldOrder);
    if (i < 0) return;
    const QString item = ListFieldOrder->item(i)->text();
    ListFieldOrderSelect->addItem(ckDesc->isChecked() ? item + QStringLiteral(" desc") : item);
    apagaItem(ListFieldOrder, i);
}

void TF_FiltroGlobal::B_RemoveClick()
{
    const int i = itemIndex(ListFieldOrderSelect);
    if (i < 0) return;
    QString item = ListFieldOrderSelect->item(i)->text();
    if (item.endsWith(QStringLiteral(" desc"), Qt::CaseSensitive)) item.chop(5);
    insereOrdenado(ListFieldOrder, item);
    apagaItem(ListFieldOrderSelect, i);
}

void TF_FiltroGlobal::ListFieldWhereDblClick() {}
void TF_FiltroGlobal::ListFieldOrderDblClick() { B_adicionaClick(); }
void TF_FiltroGlobal::ListFieldOrderSelectDblClick() { B_RemoveClick(); }

void TF_FiltroGlobal::SpeedButton1Click() { MemoWhere->clear(); }
void TF_FiltroGlobal::SpeedButton2Click() { MemoWhere->setPlainText(StrWhere); }
void TF_FiltroGlobal::SpeedButton3Click() { acrescenta(Expressao(QStringLiteral("Valor igual a"), QStringLiteral("="))); }
void TF_FiltroGlobal::SpeedButton4Click() { acrescenta(QStringLiteral(" ( ")); }
void TF_FiltroGlobal::SpeedButton5Click() { acrescenta(QStringLiteral(" ) ")); }
void TF_FiltroGlobal::SpeedButton6Click() { acrescenta(Expressao(QStringLiteral("Diferente de"), QStringLiteral("<>"))); }
void TF_FiltroGlobal::SpeedButton7Click() { acrescenta(ExpressaoLike(1)); }
void TF_FiltroGlobal::SpeedButton8Click() { acrescenta(QStringLiteral(" OR ")); }
void TF_FiltroGlobal::SpeedButton9Click() { acrescenta(QStringLiteral(" AND ")); }
void TF_FiltroGlobal::SpeedButton10Click() { acrescenta(ExpressaoLike(3)); }
void TF_FiltroGlobal::SpeedButton11Click() { acrescenta(ExpressaoLike(2)); }

void TF_FiltroGlobal::SpeedButton12Click()
{
    const QString campo = campoSelecionado();
    if (campo.isEmpty()) {
        mensagemErro(this, QStringLiteral("Selecione um campo disponível!"));
        return;
    }
    const QString inicial = FormataValor(widgets::Dialogs::input(QStringLiteral("Valor Inicial"), QString(), QString(), this));
    const QString final_ = FormataValor(widgets::Dialogs::input(QStringLiteral("Valor Final"), QString(), QString(), this));
    acrescenta(QLatin1Char(' ') + nomeEntreAspas(campo) + QStringLiteral(" BETWEEN ") + inicial + QStringLiteral(" AND ")
               + final_);
}

void TF_FiltroGlobal::SpeedButton13Click()
{
    acrescenta(Expressao(QStringLiteral("Menor ou igual a"), QStringLiteral("<=")));
}
void TF_FiltroGlobal::SpeedButton14Click() { acrescenta(Expressao(QStringLiteral("Menor que"), QStringLiteral("<"))); }
void TF_FiltroGlobal::SpeedButton15Click()
{
    acrescenta(Expressao(QStringLiteral("Maior ou igual a"), QStringLiteral(">=")));
}
void TF_FiltroGlobal::SpeedButton16Click() { acrescenta(Expressao(QStringLiteral("Maior que"), QStringLiteral(">"))); }
