#include "entry_grid2.h"

#include "filtro_global.h"
#include "list_statement.h"
#include "listagem.h"
#include "permissoes.h"

#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QApplication>

#include <memory>

namespace {

QString texto(const db::Query& q) { return QString::fromStdString(q.sqlText()); }

bool cancelada(const std::exception& e)
{
    const auto* erro = dynamic_cast<const db::DatabaseError*>(&e);
    return erro && erro->category() == db::ErrorCategory::Cancelled;
}

// The clerk gave up with Esc, or an untrusted statement reached its time limit: the list is
// as it was, and one short line says so.
[[noreturn]] void avisaCancelamento(QWidget* tela, const QString& porEsc, const QString& porTempo)
{
    widgets::Dialogs::message(widgets::WaitCursor::escPressedDuringWait() ? porEsc : porTempo,
                              widgets::MsgType::Warning, widgets::Ok, tela);
    throw db::Abort();
}

} // namespace

TF_EntryGrid2::TF_EntryGrid2(QWidget* owner)
    : widgets::Form(owner)
{
    setCaption(QStringLiteral("F_EntryGrid2"));
    body_ = framework::buildToolbarStrip(this, toolbar_);

    PopupMenu1 = add(new widgets::PopupMenu(this), QStringLiteral("PopupMenu1"), QStringLiteral("TPopupMenu"));
    auto item = [this](const char* caption, const QKeySequence& k, const char* name) {
        return add(PopupMenu1->addItem(QString::fromUtf8(caption), k), QString::fromLatin1(name), QStringLiteral("TMenuItem"));
    };
    auto separator = [this](const char* name) {
        QAction* s = PopupMenu1->addSeparatorItem();
        registerComponent(s, QString::fromLatin1(name), QStringLiteral("TMenuItem"));
        return s;
    };
    Novo1 = item("&Novo", QKeySequence(Qt::Key_Insert), "Novo1");
    Altera1 = item("&Altera", QKeySequence(Qt::ALT | Qt::Key_Return), "Altera1");
    Exclui1 = item("&Exclui", QKeySequence(Qt::CTRL | Qt::Key_Delete), "Exclui1");
    N1 = separator("N1");
    Filtro1 = item("&Filtro", QKeySequence(Qt::CTRL | Qt::Key_F), "Filtro1");
    Imprime1 = item("&Imprime", QKeySequence(Qt::CTRL | Qt::Key_P), "Imprime1");
    N2 = separator("N2");
    Sair1 = item("&Sair", QKeySequence(Qt::ALT | Qt::Key_F4), "Sair1");
    N3 = separator("N3");
    Permisses1 = item("Permissões", {}, "Permisses1");

    Panel_ToolBar = add(toolbar_.Panel_ToolBar, QStringLiteral("Panel_ToolBar"), QStringLiteral("TPanel"));
    ToolBar1 = add(toolbar_.ToolBar1, QStringLiteral("ToolBar1"), QStringLiteral("TToolBar"));
    auto button = [this](const char* caption, const char* tip, const char* name) {
        auto* b = add(widgets::makeSpeedButton(ToolBar1, QString::fromUtf8(caption), QString::fromUtf8(tip), 67, 26),
                      QString::fromLatin1(name), QStringLiteral("TSpeedButton"));
        framework::addToToolbar(toolbar_, b);
        return b;
    };
    B_Novo = button("&Novo", "Cria um novo registro", "B_Novo");
    B_Altera = button("&Altera", "Altera o registro corrente", "B_Altera");
    B_Exclui = button("&Exclui", "Exclui o registro corrente", "B_Exclui");
    ToolButton5 = add(framework::addDivider(toolbar_, 8), QStringLiteral("ToolButton5"), QStringLiteral("TToolButton"));
    B_Filtro = button("&Filtro", "Filtra os dados", "B_Filtro");
    B_Print = button("&Imprime", "Imprime relatório de conferência", "B_Print");
    B_Print->setEnabled(false); // a derived screen that prints enables it
    ToolButton6 = add(framework::addDivider(toolbar_, 8), QStringLiteral("ToolButton6"), QStringLiteral("TToolButton"));
    B_Sair = button("&Sair", "Fechar a tela", "B_Sair");
    Panel_TopToolBar = add(toolbar_.Panel_TopToolBar, QStringLiteral("Panel_TopToolBar"), QStringLiteral("TPanel"));
    Bevel_Panel = add(toolbar_.Bevel_Panel, QStringLiteral("Bevel_Panel"), QStringLiteral("TBevel"));
    setPopupMenu(PopupMenu1);
    resize(630, 341 + 37);

    B_Altera->OnClick = [this] { B_AlteraClick(); };
    B_Exclui->OnClick = [this] { B_ExcluiClick(); };
    B_Filtro->OnClick = [this] { B_FiltroClick(); };
    B_Print->OnClick = [this] { B_PrintClick(); };
    B_Sair->OnClick = [this] { B_SairClick(); };
    Novo1->OnClick = [this] { Novo1Click(); };
    Altera1->OnClick = [this] { Altera1Click(); };
    Exclui1->OnClick = [this] { Exclui1Click(); };
    Filtro1->OnClick = [this] { Filtro1Click(); };
    Imprime1->OnClick = [this] { Imprime1Click(); };
    Sair1->OnClick = [this] { Sair1Click(); };
    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    OnDestroy = [this] { FormDestroy(); };
    OnKeyPress = [this](int& k) { FormKeyPress(k); };
}

TF_EntryGrid2::~TF_EntryGrid2() { runDestroy(); }

void TF_EntryGrid2::FormCreate() {}

void TF_EntryGrid2::FormShow()
{
    if (!MainTableFiltro) MainTableFiltro = MainTable;
    SQL_INICIAL_Filtro = MainTableFiltro ? texto(*MainTableFiltro) : QString();
    QApplication::processEvents();
    const auto permissoes = framework::lePermissoes();
    NO_Insert = permissoes.NO_Insert;
    NO_Update = permissoes.NO_Update;
    NO_Delete = permissoes.NO_Delete;
    B_Novo->setEnabled(!NO_Insert);
    B_Altera->setCaption(NO_Update ? QStringLiteral("&Visualiza") : QStringLiteral("&Altera"));
    B_Exclui->setEnabled(!NO_Delete);
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    if (MainTable) MainTable->open();
}

void TF_EntryGrid2::FormDestroy()
{
    if (MainTable) MainTable->close();
}

void TF_EntryGrid2::FormKeyPress(int& Key)
{
    if (Key != 13) return;
    Key = 0;
    focusNextControl();
}

void TF_EntryGrid2::B_SairClick() { close(); }
void TF_EntryGrid2::B_AlteraClick() {}
void TF_EntryGrid2::B_ExcluiClick() {}
void TF_EntryGrid2::Novo1Click() { B_Novo->click(); }
void TF_EntryGrid2::Altera1Click() { B_Altera->click(); }
void TF_EntryGrid2::Exclui1Click() { B_Exclui->click(); }
void TF_EntryGrid2::Filtro1Click() { B_Filtro->click(); }
void TF_EntryGrid2::Imprime1Click() { B_Print->click(); }
void TF_EntryGrid2::Sair1Click() { B_Sair->click(); }

void TF_EntryGrid2::OnCliqueTitulo(widgets::GridColumn& Column)
{
    widgets::WaitCursor hourglass;
    db::Query* D = Column.dataSet();
    if (!D) return;
    const QString campo = Column.fieldName;
    const std::vector<std::string> linhas = instrucao::OrdenacaoDaLista(texto(*D), campo);
    try {
        // The old rows stay on screen until the sorted first page is there.
        D->reopenAs(linhas);
    } catch (const std::exception& e) {
        if (!cancelada(e)) {
            // As a failed sort always left it: the new statement in place, the query closed.
            D->setSql(linhas);
            throw;
        }
        avisaCancelamento(this, QStringLiteral("Ordenação cancelada. A lista continua como estava."),
                          QStringLiteral("A ordenação demorou mais que o tempo limite e foi cancelada. "
                                         "A lista continua como estava."));
    }
    if (D == MainTableFiltro) ULTIMO_ORDER_BY_Filtro = instrucao::NomeEntreAspas(campo);
}

void TF_EntryGrid2::filtra(bool oculto, const QString* condicao)
{
    if (!MainTableFiltro) return;
    const QString antigo = texto(*MainTableFiltro);
    auto dlg = std::make_unique<TF_FiltroGlobal>(this);
    dlg->runCreate();
    dlg->SQL_MAINTABLE = SQL_INICIAL_Filtro;
    dlg->MemoWhere->setPlainText(ULTIMO_CRITERIO_Filtro);
    dlg->CONDICAO_EXTRA = condicao ? *condicao : ULTIMA_CONDICAO_EXTRA;
    dlg->SetOrderSelectCommaText(ULTIMO_ORDER_BY_Filtro);
    const QString novo = dlg->Filtro(*MainTableFiltro, oculto);
    const auto parametros = dlg->ParametersValues;
    const int quantos = dlg->ParametersCount;
    const QString criterio = dlg->MemoWhere->toPlainText();
    const QString ordem = dlg->OrderSelectCommaText();
    const QString extra = dlg->CONDICAO_EXTRA;
    dlg.reset();
    if (novo.toLower() == antigo.toLower()) return;
    ULTIMO_CRITERIO_Filtro = criterio;
    ULTIMO_ORDER_BY_Filtro = ordem;
    if (condicao) ULTIMA_CONDICAO_EXTRA = extra;
    widgets::WaitCursor hourglass;
    try {
        // The list shows what it showed until the new statement has its first page, and stays
        // so, cached changes included, when the statement fails or is given up on.
        MainTableFiltro->reopenAs(db::UpdateSql::splitLines(novo.toStdString()), [&](db::Query& q) {
            for (int i = 0; i < quantos && i < static_cast<int>(parametros.size()); ++i) {
                const auto& p = parametros[static_cast<std::size_t>(i)];
                if (db::Param* alvo = q.findParam(p.name)) {
                    alvo->setDataType(static_cast<db::FieldType>(p.dataType));
                    alvo->setValue(p.value);
                }
            }
            q.userText = true;
        });
    } catch (const std::exception& e) {
        if (!cancelada(e)) throw;
        avisaCancelamento(this, QStringLiteral("Filtro cancelado. A lista continua como estava."),
                          QStringLiteral("O filtro demorou mais que o tempo limite e foi cancelado. "
                                         "A lista continua como estava; restrinja o critério e tente de novo."));
    }
}

void TF_EntryGrid2::B_FiltroClick() { filtra(false, nullptr); }

void TF_EntryGrid2::AplicaFiltro(const QString& Condicao) { filtra(true, &Condicao); }

void TF_EntryGrid2::B_PrintClick()
{
    if (Grid) {
        TF_Listagem rel;
        rel.CriaRelatorio(Grid);
        rel.QRLabel1->caption = QStringLiteral("Listagem ") + caption();
        rel.preview(this);
    } else if (cxGridTV || cxGridBandTV) {
        TF_Listagem5 rel;
        rel.CriaRelatorio(cxGridTV ? cxGridTV : cxGridBandTV);
        rel.QRLabel1->caption = QStringLiteral("Listagem ") + caption();
        rel.preview(this);
    }
}

void TF_EntryGrid2::AtualizaValueFields(const QString& pChaveUnica)
{
    if (!MainTable || !MainTable->updateObject) return;
    db::UpdateSql& upd = *MainTable->updateObject;
    const std::vector<std::string> modifyAntigo = upd.modifySql;
    struct Restaura {
        db::UpdateSql& upd;
        const std::vector<std::string>& antigo;
        ~Restaura() { upd.modifySql = antigo; }
    } restaura{upd, modifyAntigo};

    db::Query q("Data_Base");
    q.setSql(instrucao::LinhasDoRegistro(SQL_INICIAL_Filtro, pChaveUnica));
    for (int i = 0; i < q.paramCount(); ++i) {
        db::Param& p = q.param(i);
        if (p.name() != "pChaveUnica") {
            db::Param& origem = MainTable->param(i);
            p.setDataType(origem.dataType());
            p.setValue(origem.value());
        } else {
            db::Field& f = MainTable->fieldByName(pChaveUnica.toStdString());
            p.setDataType(f.dataType());
            p.setValue(f.value());
        }
    }
    try {
        widgets::WaitCursor hourglass;
        q.open();
    } catch (const std::exception& e) {
        if (!cancelada(e)) throw;
        const QString aviso = QStringLiteral("Atualização cancelada. O registro continua como estava.");
        avisaCancelamento(this, aviso, aviso);
    }
    if (q.isEmpty()) return;
    upd.modifySql = {"UPDATE DUAL SET DUMMY = DUMMY"};
    MainTable->edit();
    for (int i = 0; i < q.fieldCount() && i < MainTable->fieldCount(); ++i) MainTable->field(i).setValue(q.field(i).value());
    MainTable->applyUpdates();
    MainTable->commitUpdates();
}
