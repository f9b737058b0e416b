#include "parametro_nota_entrada_detalhe.h"
#include "parametro_nota_entrada.h"

#include "foundation/routines.h"

#include "db/error.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

QPointer<TF_Parametro_Nota_Entrada_Detalhe> F_Parametro_Nota_Entrada_Detalhe;

namespace {

// Every level row lines its three options up under the three headings at the top, so the
// caption column and the option columns have one width on the whole screen.
constexpr int kLarguraLegenda = 290;
constexpr int kLarguraOpcao = 92;
constexpr int kMargemGrupo = 10;
constexpr int kEspacoColunas = 6;

const QString kEstiloSemMoldura = QStringLiteral("QGroupBox { border: none; margin: 0px; padding: 0px; }");

QLabel* cabecalho(QWidget* parent, const QString& texto, const QColor& cor)
{
    auto* l = new QLabel(texto, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(kLarguraOpcao);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, cor);
    l->setPalette(p);
    return l;
}

QGridLayout* gradeDoGrupo(QGroupBox* g)
{
    auto* grid = new QGridLayout(g);
    grid->setContentsMargins(kMargemGrupo, 6, kMargemGrupo, 6);
    grid->setHorizontalSpacing(kEspacoColunas);
    grid->setVerticalSpacing(2);
    grid->setColumnMinimumWidth(0, kLarguraLegenda);
    grid->setColumnStretch(2, 1);
    return grid;
}

} // namespace

TF_Parametro_Nota_Entrada_Detalhe::TF_Parametro_Nota_Entrada_Detalhe(TF_Parametro_Nota_Entrada* lista)
    : TF_DetailGrid2(lista)
    , lista_(lista)
{
    setObjectName(QStringLiteral("F_Parametro_Nota_Entrada_Detalhe"));
    setCaption(QStringLiteral("Detalhes dos Parâmetros de Nota de Entrada"));
    Q_Empresa.name = "Q_Empresa";
    Q_Empresa.setSql({
        "select codigo_empresa, razao_social nome,",
        "'('||to_char(codigo_empresa,'09')||') '||razao_social razao_social",
        "from orbis_fis.empresa",
        "where ORBIS.PERMISSAO_EMPRESA(EMPRESA.CODIGO_EMPRESA)=1",
        "order by empresa.razao_social",
    });
    widgets::DataSource* ds = &lista_->DS_Parametro;
    QWidget* corpo = clientArea();
    auto* v = new QVBoxLayout(corpo);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    // --- top area: company, mask, access key, divergence settlement
    auto* topo = new QWidget(corpo);
    auto* gTopo = new QGridLayout(topo);
    gTopo->setContentsMargins(kMargemGrupo, 0, kMargemGrupo, 0);
    gTopo->setHorizontalSpacing(kEspacoColunas);
    gTopo->setColumnMinimumWidth(0, kLarguraLegenda);
    gTopo->setColumnStretch(1, 1);
    auto legenda = [&](const char* texto, const char* nome) {
        return add(new QLabel(QString::fromUtf8(texto), topo), QString::fromLatin1(nome), QStringLiteral("TLabel"));
    };

    // The headings stand over the option columns of every level group below.
    auto* cabecalhos = new QWidget(corpo);
    auto* hCab = new QHBoxLayout(cabecalhos);
    // The groups' frame takes two pixels before their own margin.
    hCab->setContentsMargins(2 + kMargemGrupo + kLarguraLegenda + kEspacoColunas, 0, 0, 0);
    hCab->setSpacing(0);
    PanelIgnorar = add(cabecalho(cabecalhos, QStringLiteral("Ignorar"), Qt::black), QStringLiteral("PanelIgnorar"),
                       QStringLiteral("TPanel"));
    PanelAdvertencia = add(cabecalho(cabecalhos, QStringLiteral("Advertência"), Qt::black),
                           QStringLiteral("PanelAdvertencia"), QStringLiteral("TPanel"));
    PanelObrigatorio = add(cabecalho(cabecalhos, QStringLiteral("Obrigatório"), Qt::red),
                           QStringLiteral("PanelObrigatorio"), QStringLiteral("TPanel"));
    for (QLabel* l : {PanelIgnorar, PanelAdvertencia, PanelObrigatorio}) hCab->addWidget(l);
    hCab->addStretch(1);

    LabelEmpresa = legenda("Empresa", "LabelEmpresa");
    DBLookupComboBox1 = add(new widgets::DBLookupComboBox(topo), QStringLiteral("DBLookupComboBox1"),
                            QStringLiteral("TDBLookupComboBox"));
    DBLookupComboBox1->link.dataField = QStringLiteral("CODIGO_EMPRESA");
    DBLookupComboBox1->link.setDataSource(ds);
    DBLookupComboBox1->listSource = &DS_Empresa;
    DBLookupComboBox1->keyField = QStringLiteral("CODIGO_EMPRESA");
    DBLookupComboBox1->listField = QStringLiteral("RAZAO_SOCIAL");
    LabelEmpresa->setBuddy(DBLookupComboBox1);

    LabelMascaraDocumento = legenda("Máscara Número Documento", "LabelMascaraDocumento");
    DBEditMascaraDocumento = add(new widgets::DBEdit(topo), QStringLiteral("DBEditMascaraDocumento"),
                                 QStringLiteral("TDBEdit"));
    DBEditMascaraDocumento->link.dataField = QStringLiteral("MASCARA_NUMERO_DOCUMENTO");
    DBEditMascaraDocumento->link.setDataSource(ds);
    DBEditMascaraDocumento->setMaxLength(30);
    LabelMascaraDocumento->setBuddy(DBEditMascaraDocumento);

    DBCkBSituacaoChaveAcesso = add(
        new widgets::DBCheckBox(QStringLiteral("Consulta Situação Chave Acesso na Sefaz no lançamento da Nota"), topo),
        QStringLiteral("DBCkBSituacaoChaveAcesso"), QStringLiteral("TDBCheckBox"));
    DBCkBSituacaoChaveAcesso->link.dataField = QStringLiteral("CONSULTA_CHAVE_ACESSO_SEFAZ");
    DBCkBSituacaoChaveAcesso->valueChecked = QStringLiteral("1");
    DBCkBSituacaoChaveAcesso->valueUnchecked = QStringLiteral("0");
    DBCkBSituacaoChaveAcesso->link.setDataSource(ds);

    LabelFormaBaixarDivergencia = legenda("Forma Baixar Divergência", "LabelFormaBaixarDivergencia");
    cxDBRadioGroup = add(new widgets::DBRadioGroup(QString(), topo), QStringLiteral("cxDBRadioGroup"),
                         QStringLiteral("TcxDBRadioGroup"));
    cxDBRadioGroup->setStyleSheet(kEstiloSemMoldura);
    cxDBRadioGroup->columns = 2;
    cxDBRadioGroup->layout()->setContentsMargins(0, 0, 0, 0);
    cxDBRadioGroup->setItems({QStringLiteral("Padrão"), QStringLiteral("Workflow")},
                             {QStringLiteral("0"), QStringLiteral("1")});
    cxDBRadioGroup->link.dataField = QStringLiteral("FORMA_BAIXAR_DIVERGENCIA");
    cxDBRadioGroup->link.setDataSource(ds);
    for (int i = 0; i < 2; ++i) cxDBRadioGroup->button(i)->setFocusPolicy(Qt::ClickFocus);
    cxDBRadioGroup->setFixedWidth(2 * kLarguraOpcao);

    gTopo->addWidget(LabelEmpresa, 0, 0);
    gTopo->addWidget(DBLookupComboBox1, 0, 1);
    gTopo->addWidget(LabelMascaraDocumento, 1, 0);
    gTopo->addWidget(DBEditMascaraDocumento, 1, 1);
    gTopo->addWidget(DBCkBSituacaoChaveAcesso, 2, 0, 1, 2);
    gTopo->addWidget(LabelFormaBaixarDivergencia, 3, 0);
    gTopo->addWidget(cxDBRadioGroup, 3, 1, Qt::AlignLeft);
    v->addWidget(topo);
    v->addWidget(cabecalhos);

    // --- the three groups, in the order they stand
    auto grupo = [&](const char* titulo, const char* nome) {
        auto* g = add(new QGroupBox(QString::fromUtf8(titulo), corpo), QString::fromLatin1(nome),
                      QStringLiteral("TGroupBox"));
        QFont f = g->font();
        f.setBold(true);
        g->setFont(f);
        return g;
    };
    GroupBoxNotaFiscal = grupo("Nota Fiscal", "GroupBoxNotaFiscal");
    AdrockDBRadioGroup1 = nivel(GroupBoxNotaFiscal, "Totais da Nota", "TOTAL_NOTA", "AdrockDBRadioGroup1");
    AdrockDBRadioGroup6 = nivel(GroupBoxNotaFiscal, "Ordem de Compra", "ORDEM_COMPRA", "AdrockDBRadioGroup6");
    AdrockDBRadioGroup3 = nivel(GroupBoxNotaFiscal, "Títulos", "TITULOS", "AdrockDBRadioGroup3");
    AdrockDBRadioGroup4 = nivel(GroupBoxNotaFiscal, "Itens de Entrada", "ITENS", "AdrockDBRadioGroup4");
    AdrockDBRadioGroup5 = nivel(GroupBoxNotaFiscal, "ICMS", "TRIBUTACAO", "AdrockDBRadioGroup5");
    cxDBRDG_PISCOFINS = nivel(GroupBoxNotaFiscal, "PIS/COFINS", "PIS_COFINS", "cxDBRDG_PISCOFINS");
    AdrockDBRadioGroup2 = nivel(GroupBoxNotaFiscal, "Rateio de Frete", "RATEIO_FRETE", "AdrockDBRadioGroup2");
    cxDBRadioGroup1 = nivel(GroupBoxNotaFiscal, "Patrimônio", "PATRIMONIO", "cxDBRadioGroup1");

    GroupBoxNotaFiscalCTe = grupo("Nota Fiscal X CTe", "GroupBoxNotaFiscalCTe");
    cxDBRG_Doc_Referenciado = nivel(GroupBoxNotaFiscalCTe, "Doc. Referenciado", "DOC_REFERENCIADO",
                                    "cxDBRG_Doc_Referenciado");
    cxDBRG_Valor_Combinado = nivel(GroupBoxNotaFiscalCTe, "Valor Combinado", "VALOR_COMBINADO", "cxDBRG_Valor_Combinado");

    GroupBoxOrdemCompra = grupo("Ordem de Compra X Nota Fiscal", "GroupBoxOrdemCompra");
    auto caixa = [&](const char* texto, const char* campo, const char* nome) {
        auto* c = add(new widgets::DBCheckBox(QString::fromUtf8(texto), GroupBoxOrdemCompra), QString::fromLatin1(nome),
                      QStringLiteral("TDBCheckBox"));
        QFont f = c->font();
        f.setBold(false);
        c->setFont(f);
        c->link.dataField = QString::fromLatin1(campo);
        c->valueChecked = QStringLiteral("1");
        c->valueUnchecked = QStringLiteral("0");
        c->link.setDataSource(ds);
        auto* grid = static_cast<QGridLayout*>(GroupBoxOrdemCompra->layout());
        if (!grid) grid = gradeDoGrupo(GroupBoxOrdemCompra);
        grid->addWidget(c, grid->rowCount(), 0, 1, 3);
        return c;
    };
    DBCheckBox1 = caixa("Permite várias Ordens de Compra para a mesma Nota Fiscal", "PERMITE_VARIAS_ORDENS_COMPRA",
                        "DBCheckBox1");
    cbUtilizaConsoleDivergenciaComprasSuprimentos = caixa("Utiliza Console Divergências Compras Suprimentos",
                                                          "UTILIZA_CONSOLE_DIVERGENCIA",
                                                          "cbUtilizaConsoleDivergenciaComprasSuprimentos");
    AdrockDBRadioGroup12 = nivel(GroupBoxOrdemCompra, "Item em Falta", "ITEM_FALTA", "AdrockDBRadioGroup12");
    AdrockDBRadioGroup11 = nivel(GroupBoxOrdemCompra, "Item não solicitado", "ITEM_NAO_SOLICITADO",
                                 "AdrockDBRadioGroup11");
    AdrockDBRadioGroup10 = nivel(GroupBoxOrdemCompra, "Quantidade divergente", "ITEM_QUANTIDADE",
                                 "AdrockDBRadioGroup10");
    AdrockDBRadioGroup9 = nivel(GroupBoxOrdemCompra, "Valor divergente", "ITEM_VALOR", "AdrockDBRadioGroup9");
    AdrockDBRadioGroup8 = nivel(GroupBoxOrdemCompra, "Prazo pagamento", "PRAZO", "AdrockDBRadioGroup8");
    cxDBRadioGroup2 = nivel(GroupBoxOrdemCompra, "Aprovação x Emissão", "APROVACAO_EMISSAO", "cxDBRadioGroup2");

    for (QGroupBox* g : {GroupBoxNotaFiscal, GroupBoxNotaFiscalCTe, GroupBoxOrdemCompra}) v->addWidget(g);
    v->addStretch(1);

    // The keyboard visits the groups as "Nota Fiscal", "Ordem de Compra X Nota Fiscal", "Nota
    // Fiscal X CTe"; only the company, the mask and the check boxes are tab stops.
    setTabOrder(DBLookupComboBox1, DBEditMascaraDocumento);
    setTabOrder(DBEditMascaraDocumento, DBCkBSituacaoChaveAcesso);
    setTabOrder(DBCkBSituacaoChaveAcesso, DBCheckBox1);
    setTabOrder(DBCheckBox1, cbUtilizaConsoleDivergenciaComprasSuprimentos);

    connect(cbUtilizaConsoleDivergenciaComprasSuprimentos, &QCheckBox::clicked, this, [this] {
        widgets::guarded(this, [this] { cbUtilizaConsoleDivergenciaComprasSuprimentosClick(); });
    });
    OnShow = [this] { FormShow(); };
    resize(kLarguraLegenda + 3 * kLarguraOpcao + 2 * kEspacoColunas + 4 * kMargemGrupo + 40, sizeHint().height());
    runCreate();
}

TF_Parametro_Nota_Entrada_Detalhe::~TF_Parametro_Nota_Entrada_Detalhe() { runDestroy(); }

widgets::DBRadioGroup* TF_Parametro_Nota_Entrada_Detalhe::nivel(QWidget* parent, const char* caption,
                                                                 const char* campo, const char* nome)
{
    auto* box = static_cast<QGroupBox*>(parent);
    auto* grid = static_cast<QGridLayout*>(box->layout());
    if (!grid) grid = gradeDoGrupo(box);
    const int row = grid->rowCount();
    auto* legenda = new QLabel(QString::fromUtf8(caption), box);
    QFont f = legenda->font();
    f.setBold(false);
    legenda->setFont(f);
    auto* g = add(new widgets::DBRadioGroup(QString(), box), QString::fromLatin1(nome), QStringLiteral("TDBRadioGroup"));
    g->setStyleSheet(kEstiloSemMoldura);
    g->columns = 3;
    g->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout*>(g->layout())->setHorizontalSpacing(0);
    // The options carry no text: the headings at the top name them.
    g->setItems({QString(), QString(), QString()}, {QStringLiteral("I"), QStringLiteral("A"), QStringLiteral("O")});
    for (int i = 0; i < 3; ++i) {
        QRadioButton* b = g->button(i);
        b->setFocusPolicy(Qt::ClickFocus);
        b->setToolTip(i == 0 ? QStringLiteral("Ignorar") : i == 1 ? QStringLiteral("Advertência") : QStringLiteral("Obrigatório"));
        b->setAccessibleName(legenda->text() + QStringLiteral(": ") + b->toolTip());
        static_cast<QGridLayout*>(g->layout())->setAlignment(b, Qt::AlignHCenter);
        static_cast<QGridLayout*>(g->layout())->setColumnMinimumWidth(i, kLarguraOpcao);
    }
    g->setFixedWidth(3 * kLarguraOpcao);
    g->setFocusPolicy(Qt::ClickFocus);
    g->link.dataField = QString::fromLatin1(campo);
    g->link.setDataSource(&lista_->DS_Parametro);
    grid->addWidget(legenda, row, 0);
    grid->addWidget(g, row, 1, Qt::AlignLeft);
    legendas_.emplace_back(g, legenda);
    return g;
}

QLabel* TF_Parametro_Nota_Entrada_Detalhe::captionOf(widgets::DBRadioGroup* group) const
{
    for (const auto& [g, l] : legendas_)
        if (g == group) return l;
    return nullptr;
}

void TF_Parametro_Nota_Entrada_Detalhe::FormShow()
{
    if (MainTable && MainTable->state() == db::DataSetState::Insert) {
        FirstTabField = DBLookupComboBox1;
        DBLookupComboBox1->setEnabled(true);
        MainTable->fieldByName("CODIGO_EMPRESA").setValue(BuscaEmpresaAtual());
    } else {
        // The company of a saved row is what the row is about: it is not changed here.
        FirstTabField = AdrockDBRadioGroup1;
        DBLookupComboBox1->setEnabled(false);
    }
    try {
        regraConsole();
    } catch (const db::Abort&) {
        // The user was told; the screen still opens on its first field with the companies.
    }
    TF_DetailGrid2::FormShow();
    // A level group takes the focus on its chosen option, so the arrow keys change it.
    if (focusWidget() == AdrockDBRadioGroup1) {
        const int i = AdrockDBRadioGroup1->itemIndex();
        AdrockDBRadioGroup1->button(i >= 0 ? i : 0)->setFocus();
    }
    Q_Empresa.open();
    DBLookupComboBox1->reloadList();
}

void TF_Parametro_Nota_Entrada_Detalhe::cbUtilizaConsoleDivergenciaComprasSuprimentosClick() { regraConsole(); }

void TF_Parametro_Nota_Entrada_Detalhe::regraConsole()
{
    db::Query* q = &lista_->Q_Parametro;
    if (q->state() != db::DataSetState::Insert && q->state() != db::DataSetState::Edit) return;
    widgets::DBRadioGroup* const travados[] = {AdrockDBRadioGroup12, AdrockDBRadioGroup11, AdrockDBRadioGroup10,
                                               AdrockDBRadioGroup9, AdrockDBRadioGroup8};
    auto* console = cbUtilizaConsoleDivergenciaComprasSuprimentos;
    if (console->isChecked()) {
        const db::Value ativa = BuscaConfiguracao(QStringLiteral("ATIVA_NOTA_ENTRADA_UNIFICADA"));
        double valor = 0;
        const bool umAtivo = !ativa.isNull()
            && (ativa.kind() == db::Value::Kind::Text ? db::Value::parseFloat(ativa.asString(), valor) && valor == 1
                                                      : ativa.asFloat() == 1);
        if (!umAtivo) {
            widgets::Dialogs::message(
                QStringLiteral("Atenção! Operação não permitida. Para utilizar essa opção é necessário aivar a "
                               "configuração para Ativar Nota de Entrada Unificada. Por favor verifique."),
                widgets::MsgType::Warning, widgets::Ok, this);
            // Unchecking puts the column back to 0, and the rule then runs for the unchecked box.
            q->fieldByName("UTILIZA_CONSOLE_DIVERGENCIA").setValue(db::Value(0));
            console->setChecked(false);
            regraConsole();
            throw db::Abort();
        }
    }
    if (console->isChecked()) {
        for (const char* campo : {"ITEM_FALTA", "ITEM_NAO_SOLICITADO", "ITEM_QUANTIDADE", "ITEM_VALOR", "PRAZO"})
            q->fieldByName(campo).setValue(db::Value("O"));
        for (auto* g : travados) g->setEnabled(false);
    } else {
        // Turning the console off leaves the levels as they are.
        for (auto* g : travados) g->setEnabled(true);
    }
}
