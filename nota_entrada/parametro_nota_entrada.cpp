#include "parametro_nota_entrada.h"
#include "parametro_nota_entrada_detalhe.h"

#include "foundation/routines.h"

#include "db/error.h"
#include "widgets/dialogs.h"

#include <QVBoxLayout>

namespace {

// The fifteen levels a new row starts at "I", in the order they are set.
const char* const kNiveisIniciais[] = {
    "TOTAL_NOTA", "ORDEM_COMPRA", "TITULOS", "ITENS", "TRIBUTACAO", "RATEIO_FRETE", "ITEM_FALTA",
    "ITEM_NAO_SOLICITADO", "ITEM_QUANTIDADE", "ITEM_VALOR", "PRAZO", "DOC_REFERENCIADO", "VALOR_COMBINADO",
    "PATRIMONIO", "APROVACAO_EMISSAO",
};

// The levels that compare the invoice with its purchase order item by item.
const char* const kNiveisOrdemCompra[] = {"ITEM_FALTA", "ITEM_NAO_SOLICITADO", "ITEM_QUANTIDADE", "ITEM_VALOR", "PRAZO"};

} // namespace

TF_Parametro_Nota_Entrada::TF_Parametro_Nota_Entrada(QWidget* owner)
    : TF_EntryGrid2(owner)
{
    setObjectName(QStringLiteral("F_Parametro_Nota_Entrada"));
    setCaption(QStringLiteral("Parâmetros Nota de Entrada"));
    Q_Parametro.name = "Q_Parametro";
    Q_Parametro.cachedUpdates = true;
    Q_Parametro.updateObject = &Upd_Parametro;
    Q_Parametro.setSql({
        "SELECT * FROM (",
        "SELECT p.*,",
        "e.razao_social",
        "FROM orbis_mat.nota_entrada_parametros P,",
        "orbis_fis.empresa E",
        "WHERE P.codigo_empresa = E.codigo_empresa",
        "AND ORBIS.PERMISSAO_EMPRESA(p.codigo_empresa) = 1",
        "ORDER BY P.CODIGO_EMPRESA",
        ")",
    });
    Q_Parametro.afterInsert = [this](db::Query& q) { Q_ParametroAfterInsert(q); };
    Q_Parametro.beforePost = [this](db::Query& q) { Q_ParametroBeforePost(q); };

    Upd_Parametro.insertSql = {
        "insert into orbis_mat.nota_entrada_parametros",
        "  (ID_NOTA_ENTRADA_PARAMETROS, CODIGO_EMPRESA, TOTAL_NOTA, ORDEM_COMPRA, TITULOS, ITENS, TRIBUTACAO,",
        "   RATEIO_FRETE, ITEM_FALTA, ITEM_NAO_SOLICITADO, ITEM_QUANTIDADE, ITEM_VALOR, PRAZO, PATRIMONIO,",
        "   DOC_REFERENCIADO, VALOR_COMBINADO, MASCARA_NUMERO_DOCUMENTO, APROVACAO_EMISSAO,",
        "   FORMA_BAIXAR_DIVERGENCIA, PERMITE_VARIAS_ORDENS_COMPRA, PIS_COFINS, CONSULTA_CHAVE_ACESSO_SEFAZ,",
        "   UTILIZA_CONSOLE_DIVERGENCIA)",
        "values",
        "  (:ID_NOTA_ENTRADA_PARAMETROS, :CODIGO_EMPRESA, :TOTAL_NOTA, :ORDEM_COMPRA, :TITULOS, :ITENS, :TRIBUTACAO,",
        "   :RATEIO_FRETE, :ITEM_FALTA, :ITEM_NAO_SOLICITADO, :ITEM_QUANTIDADE, :ITEM_VALOR, :PRAZO, :PATRIMONIO,",
        "   :DOC_REFERENCIADO, :VALOR_COMBINADO, :MASCARA_NUMERO_DOCUMENTO, :APROVACAO_EMISSAO,",
        "   :FORMA_BAIXAR_DIVERGENCIA, :PERMITE_VARIAS_ORDENS_COMPRA, :PIS_COFINS, :CONSULTA_CHAVE_ACESSO_SEFAZ,",
        "   :UTILIZA_CONSOLE_DIVERGENCIA)",
    };
    Upd_Parametro.modifySql = {
        "update orbis_mat.nota_entrada_parametros",
        "set",
        "  ID_NOTA_ENTRADA_PARAMETROS = :ID_NOTA_ENTRADA_PARAMETROS,",
        "  CODIGO_EMPRESA = :CODIGO_EMPRESA,",
        "  TOTAL_NOTA = :TOTAL_NOTA,",
        "  ORDEM_COMPRA = :ORDEM_COMPRA,",
        "  TITULOS = :TITULOS,",
        "  ITENS = :ITENS,",
        "  TRIBUTACAO = :TRIBUTACAO,",
        "  RATEIO_FRETE = :RATEIO_FRETE,",
        "  ITEM_FALTA = :ITEM_FALTA,",
        "  ITEM_NAO_SOLICITADO = :ITEM_NAO_SOLICITADO,",
        "  ITEM_QUANTIDADE = :ITEM_QUANTIDADE,",
        "  ITEM_VALOR = :ITEM_VALOR,",
        "  PRAZO = :PRAZO,",
        "  PATRIMONIO = :PATRIMONIO,",
        "  DOC_REFERENCIADO = :DOC_REFERENCIADO,",
        "  VALOR_COMBINADO = :VALOR_COMBINADO,",
        "  MASCARA_NUMERO_DOCUMENTO = :MASCARA_NUMERO_DOCUMENTO,",
        "  APROVACAO_EMISSAO = :APROVACAO_EMISSAO,",
        "  FORMA_BAIXAR_DIVERGENCIA = :FORMA_BAIXAR_DIVERGENCIA,",
        "  PERMITE_VARIAS_ORDENS_COMPRA = :PERMITE_VARIAS_ORDENS_COMPRA,",
        "  PIS_COFINS = :PIS_COFINS,",
        "  CONSULTA_CHAVE_ACESSO_SEFAZ = :CONSULTA_CHAVE_ACESSO_SEFAZ,",
        "  UTILIZA_CONSOLE_DIVERGENCIA = :UTILIZA_CONSOLE_DIVERGENCIA",
        "where",
        "  ID_NOTA_ENTRADA_PARAMETROS = :OLD_ID_NOTA_ENTRADA_PARAMETROS",
    };
    Upd_Parametro.deleteSql = {
        "delete from orbis_mat.nota_entrada_parametros",
        "where",
        "  ID_NOTA_ENTRADA_PARAMETROS = :OLD_ID_NOTA_ENTRADA_PARAMETROS",
    };

    DBGrid1 = add(new widgets::DBGrid(clientArea()), QStringLiteral("DBGrid1"), QStringLiteral("TDBGrid"));
    auto* layout = new QVBoxLayout(clientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
    DBGrid1->setDataSource(&DS_Parametro);
    DBGrid1->setReadOnly(true);
    DBGrid1->addColumn(widgets::GridColumn{QStringLiteral("CODIGO_EMPRESA"), {QStringLiteral("Empresa"), Qt::AlignHCenter},
                                           Qt::AlignRight, 108, true, nullptr});
    DBGrid1->addColumn(widgets::GridColumn{QStringLiteral("RAZAO_SOCIAL"),
                                           {QStringLiteral("Razão Social "), Qt::AlignHCenter}, Qt::AlignLeft, 488, true,
                                           nullptr});
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->OnTitleClick = [this](widgets::GridColumn& c) { OnCliqueTitulo(c); };
    DBGrid1->OnDblClick = [this] { DBGrid1DblClick(); };
    B_Print->setEnabled(true);
    Imprime1->setEnabled(true);
    // Wide enough for both columns and the grid's frame, without a horizontal scroll bar.
    resize(640, 420);

    B_Novo->OnClick = [this] { B_NovoClick(); };
    B_Altera->OnClick = [this] { B_AlteraClick(); };
    B_Exclui->OnClick = [this] { B_ExcluiClick(); };
    B_Print->OnClick = [this] { B_PrintClick(); };
    OnCreate = [this] { FormCreate(); };
    OnDestroy = [this] { FormDestroy(); };
    runCreate();
}

TF_Parametro_Nota_Entrada::~TF_Parametro_Nota_Entrada()
{
    runDestroy();
    delete detalhe_;
}

void TF_Parametro_Nota_Entrada::FormCreate()
{
    TF_EntryGrid2::FormCreate();
    MainTable = &Q_Parametro;
    detalhe_ = new TF_Parametro_Nota_Entrada_Detalhe(this);
    F_Parametro_Nota_Entrada_Detalhe = detalhe_;
}

void TF_Parametro_Nota_Entrada::FormDestroy()
{
    TF_EntryGrid2::FormDestroy();
    // The detail screen goes with its list; it must not outlive the query it edits.
    delete detalhe_;
    detalhe_ = nullptr;
}

void TF_Parametro_Nota_Entrada::B_NovoClick() { detalhe_->NovoRegistro(Q_Parametro); }

void TF_Parametro_Nota_Entrada::B_AlteraClick()
{
    TF_EntryGrid2::B_AlteraClick();
    detalhe_->AlteraRegistro(Q_Parametro);
}

void TF_Parametro_Nota_Entrada::B_ExcluiClick()
{
    TF_EntryGrid2::B_ExcluiClick();
    detalhe_->ExcluiRegistro(Q_Parametro);
}

void TF_Parametro_Nota_Entrada::B_PrintClick()
{
    Grid = DBGrid1;
    TF_EntryGrid2::B_PrintClick();
}

void TF_Parametro_Nota_Entrada::DBGrid1DblClick() { B_Altera->click(); }

void TF_Parametro_Nota_Entrada::Q_ParametroAfterInsert(db::Query& DataSet)
{
    // Drawn now: a row that is then cancelled leaves a gap in the numbering.
    DataSet.fieldByName("ID_NOTA_ENTRADA_PARAMETROS")
        .setValue(db::Value(ProximoSequencial(QStringLiteral("orbis_mat.sq_nota_entrada_parametros"))));
    for (const char* campo : kNiveisIniciais) DataSet.fieldByName(campo).setValue(db::Value("I"));
    DataSet.fieldByName("FORMA_BAIXAR_DIVERGENCIA").setValue(db::Value(0));
    DataSet.fieldByName("PERMITE_VARIAS_ORDENS_COMPRA").setValue(db::Value(1));
    DataSet.fieldByName("CONSULTA_CHAVE_ACESSO_SEFAZ").setValue(db::Value(0));
    DataSet.fieldByName("UTILIZA_CONSOLE_DIVERGENCIA").setValue(db::Value(0));
}

void TF_Parametro_Nota_Entrada::Q_ParametroBeforePost(db::Query& DataSet)
{
    const db::Field& varias = DataSet.fieldByName("PERMITE_VARIAS_ORDENS_COMPRA");
    if (varias.isNull() || varias.asFloat() != 1) return;
    bool todosIgnorados = true;
    for (const char* campo : kNiveisOrdemCompra)
        if (DataSet.fieldByName(campo).asString() != "I") todosIgnorados = false;
    if (todosIgnorados) return;
    widgets::Dialogs::message(
        QStringLiteral("Atenção! Para utilizara o recurso de várias Ordens de Compra para uma mesma Nota Fiscal, não "
                       "será possível fazer as validações de Itens, Valores e Prazo. Por favor verifique."),
        widgets::MsgType::Warning, widgets::Ok, detalhe_);
    if (detalhe_ && detalhe_->isVisible() && detalhe_->DBCheckBox1->isEnabled()
        && detalhe_->DBCheckBox1->isVisible())
        detalhe_->DBCheckBox1->setFocus();
    throw db::Abort();
}
