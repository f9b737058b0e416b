#include "detail_grid2.h"
#include "global_form5.h"
#include "permissoes.h"

#include "foundation/data_module.h"
#include "foundation/module_wide.h"
#include "foundation/routines.h"
#include "widgets/data_controls.h"
#include "widgets/dialogs.h"
#include "widgets/exception_handler.h"

#include <QApplication>

#include <exception>
#include <functional>

namespace {

bool editing(const db::Query* q)
{
    return q && (q->state() == db::DataSetState::Edit || q->state() == db::DataSetState::Insert);
}

// Ends a save or a delete that failed, from inside its catch. The clerk must hear of the
// save's own fault (the key that exists, the check that refused it), not of a rollback that
// failed after it: a connection that is gone fails the rollback too, and its error would then
// replace the real one and skip putting the row back. So the rollback is tried quietly (a
// session that is gone took its transaction with it, and the next statement tells of the
// loss), the row's state is restored, and the first error goes on.
[[noreturn]] void desfazEPropaga(db::Database& d, const std::function<void()>& restauraLinha)
{
    const std::exception_ptr primeiro = std::current_exception();
    try {
        if (d.inTransaction()) d.rollback();
    } catch (...) {
        // Quiet on purpose: see above.
    }
    restauraLinha();
    std::rethrow_exception(primeiro);
}

} // namespace

TF_DetailGrid2::TF_DetailGrid2(QWidget* owner)
    : widgets::Form(owner)
{
    setCaption(QStringLiteral("F_DetailGrid2"));
    body_ = framework::buildToolbarStrip(this, toolbar_);

    PopupMenu1 = add(new widgets::PopupMenu(this), QStringLiteral("PopupMenu1"), QStringLiteral("TPopupMenu"));
    Novo1 = add(PopupMenu1->addItem(QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert)), QStringLiteral("Novo1"),
                QStringLiteral("TMenuItem"));
    Grava1 = add(PopupMenu1->addItem(QStringLiteral("&Grava"), QKeySequence(Qt::CTRL | Qt::Key_S)),
                 QStringLiteral("Grava1"), QStringLiteral("TMenuItem"));
    Sair1 = add(PopupMenu1->addItem(QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape)), QStringLiteral("Sair1"),
                QStringLiteral("TMenuItem"));
    // The separator stands between Grava1 and Sair1 in the menu.
    N1 = PopupMenu1->insertSeparator(Sair1);
    N1->setObjectName(QStringLiteral("N1"));
    registerComponent(N1, QStringLiteral("N1"), QStringLiteral("TMenuItem"));

    // Attached to nothing here; a derived screen gives it to its grids.
    PopupMenu2 = add(new widgets::PopupMenu(this), QStringLiteral("PopupMenu2"), QStringLiteral("TPopupMenu"));
    Adiciona1 = add(PopupMenu2->addItem(QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert)),
                    QStringLiteral("Adiciona1"), QStringLiteral("TMenuItem"));
    Modifica1 = add(PopupMenu2->addItem(QStringLiteral("&Modifica"), QKeySequence(Qt::ALT | Qt::Key_Return)),
                    QStringLiteral("Modifica1"), QStringLiteral("TMenuItem"));
    Exclui1 = add(PopupMenu2->addItem(QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete)),
                  QStringLiteral("Exclui1"), QStringLiteral("TMenuItem"));

    siLang_F_DetailGrid2 = add(new QObject(this), QStringLiteral("siLang_F_DetailGrid2"), QStringLiteral("TsiLang"));
    Panel_ToolBar = add(toolbar_.Panel_ToolBar, QStringLiteral("Panel_ToolBar"), QStringLiteral("TPanel"));
    Bevel_Panel = add(toolbar_.Bevel_Panel, QStringLiteral("Bevel_Panel"), QStringLiteral("TBevel"));
    Panel_TopToolBar = add(toolbar_.Panel_TopToolBar, QStringLiteral("Panel_TopToolBar"), QStringLiteral("TPanel"));
    ToolBar1 = add(toolbar_.ToolBar1, QStringLiteral("ToolBar1"), QStringLiteral("TToolBar"));
    B_Novo = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Novo"), QStringLiteral("Grava e insere um novo registro"), 76, 26),
                 QStringLiteral("B_Novo"), QStringLiteral("TSpeedButton"));
    B_Grava = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Grava"), QStringLiteral("Grava e fecha a tela"), 76, 26),
                  QStringLiteral("B_Grava"), QStringLiteral("TSpeedButton"));
    B_Sair = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"), 76, 26),
                 QStringLiteral("B_Sair"), QStringLiteral("TSpeedButton"));
    for (auto* b : {B_Novo, B_Grava, B_Sair}) framework::addToToolbar(toolbar_, b);
    setPopupMenu(PopupMenu1);
    resize(535, 245 + 37);

    B_Novo->OnClick = [this] { B_NovoClick(); };
    B_Grava->OnClick = [this] { B_GravaClick(); };
    B_Sair->OnClick = [this] { B_SairClick(); };
    Novo1->OnClick = [this] { Novo1Click(); };
    Grava1->OnClick = [this] { Grava1Click(); };
    Sair1->OnClick = [this] { Sair1Click(); };
    OnActivate = [this] { FormActivate(); };
    OnClose = [this](widgets::CloseAction& a) { FormClose(a); };
    OnCreate = [this] { FormCreate(); };
    OnKeyPress = [this](int& k) { FormKeyPress(k); };
    OnShow = [this] { FormShow(); };

    // The translator follows the module's language dispatcher, also when it changes later.
    if (DataModule_Library) {
        auto* d = DataModule_Library->siLangDispatcher_Main;
        connect(d, &widgets::LangDispatcher::languageChanged, this, [this](int l) { translate(l); });
        translate(d->activeLanguage());
    }
}

TF_DetailGrid2::~TF_DetailGrid2() { runDestroy(); }

void TF_DetailGrid2::translate(int language)
{
    struct Entry {
        widgets::MenuItem* item;
        const char* text[3];
    };
    const Entry table[] = {
        {Novo1, {"&Novo", "&Nuevo", "&New"}},
        {Sair1, {"&Sair", "&Salir", "E&xit"}},
        {Adiciona1, {"&Adiciona", "&Añade", "&Adds"}},
        {Exclui1, {"&Exclui", "&Borra", "&Delete"}},
    };
    if (language < 1 || language > 3) return;
    for (const auto& e : table) e.item->setText(QString::fromUtf8(e.text[language - 1]));
}

void TF_DetailGrid2::FormCreate()
{
    OnCommit = [](bool) {};
    OnCancel = [] {};
    SavedObjectsCount = 0;
}

void TF_DetailGrid2::lePermissoes()
{
    const auto p = framework::lePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
}

void TF_DetailGrid2::liftViewOnlyLock()
{
    for (int i = 0; i < SavedObjectsCount; ++i) {
        TSavedObject& s = SavedObjects[static_cast<std::size_t>(i)];
        if (i == 0) {
            OnShow = s.OnShow;
            continue;
        }
        if (s.SavedClass == QLatin1String("TSpeedButton")) {
            if (auto* b = qobject_cast<QWidget*>(s.SavedObject)) b->setEnabled(s.Enabled);
        } else if (s.SavedClass == QLatin1String("TMenuItem")) {
            if (auto* a = qobject_cast<QAction*>(s.SavedObject)) a->setEnabled(s.Enabled);
        } else if (s.SavedClass == QLatin1String("TDBGrid")) {
            if (auto* g = qobject_cast<widgets::DBGrid*>(s.SavedObject)) g->setReadOnly(s.ReadOnly);
        }
    }
    SavedObjectsCount = 0;
}

void TF_DetailGrid2::NovoRegistro(db::Query& MTable)
{
    lePermissoes();
    liftViewOnlyLock();
    MainTable = &MTable;
    SaveObjectsNow = false;
    try {
        Novo();
    } catch (...) {
        // A new row whose preparation failed (its key could not be drawn, say) must not stay
        // in the list as a blank row in insert.
        if (editing(MainTable)) MainTable->cancel();
        throw;
    }
    showModal();
    if (editing(MainTable)) MainTable->cancel();
}

void TF_DetailGrid2::AlteraRegistro(db::Query& MTable)
{
    MainTable = &MTable;
    lePermissoes();
    if (!OnShow && SavedObjectsCount > 0) OnShow = SavedObjects[0].OnShow;
    SaveObjectsNow = NO_Update;
    Altera();
    showModal();
    if (editing(MainTable)) MainTable->cancel();
}

void TF_DetailGrid2::ConsultaRegistro(db::Query& MTable)
{
    MainTable = &MTable;
    for (auto* b : {B_Grava, B_Novo}) b->setEnabled(false);
    for (auto* m : {Grava1, Novo1}) m->setEnabled(false);
    showModal();
    for (auto* b : {B_Grava, B_Novo}) b->setEnabled(true);
    for (auto* m : {Grava1, Novo1}) m->setEnabled(true);
}

void TF_DetailGrid2::ExcluiRegistro(db::Query& MTable)
{
    if (widgets::Dialogs::message(QStringLiteral("Deseja excluir registro?"), widgets::MsgType::Confirmation,
                                  widgets::Yes | widgets::No, this)
        != widgets::Yes)
        return;
    MainTable = &MTable;
    db::Database& d = MainTable->database();
    if (!d.inTransaction()) d.startTransaction();
    try {
        MainTable->deleteRecord();
        MainTable->applyUpdates();
        OnCommit(true);
        if (d.inTransaction()) d.commit();
    } catch (...) {
        desfazEPropaga(d, [this] { Cancela(); });
    }
    MainTable->commitUpdates();
}

void TF_DetailGrid2::Novo() { MainTable->insert(); }

void TF_DetailGrid2::Altera() { MainTable->edit(); }

void TF_DetailGrid2::Grava()
{
    ExecutaOnExit();
    db::Database& d = MainTable->database();
    if (!d.inTransaction()) d.startTransaction();
    try {
        MainTable->post();
        MainTable->applyUpdates();
        OnCommit(false);
        if (d.inTransaction()) d.commit();
    } catch (...) {
        // Back into edit with the user's values, so nothing typed is lost.
        desfazEPropaga(d, [this] { Altera(); });
    }
    MainTable->commitUpdates();
}

void TF_DetailGrid2::Cancela() { MainTable->cancelUpdates(); }

void TF_DetailGrid2::ExecutaOnExit()
{
    auto* c = qobject_cast<widgets::DBEdit*>(QApplication::focusWidget());
    if (!c || !isAncestorOf(c)) return;
    std::function<void()> handler = std::move(c->OnExit);
    c->OnExit = nullptr;
    struct Restore {
        widgets::DBEdit* c;
        std::function<void()>& h;
        ~Restore()
        {
            c->OnExit = h;
            if (c->isEnabled() && c->isVisible()) c->setFocus();
        }
    } restore{c, handler};
    c->updateRecord(); // the text typed so far goes into the field, without the exit handler
    if (handler) handler();
}

void TF_DetailGrid2::B_NovoClick()
{
    Grava();
    Novo();
    if (OnShow) OnShow();
}

void TF_DetailGrid2::B_GravaClick()
{
    Grava();
    close();
}

void TF_DetailGrid2::B_SairClick() { close(); }
void TF_DetailGrid2::Sair1Click() { B_Sair->click(); }
void TF_DetailGrid2::Grava1Click() { B_Grava->click(); }
void TF_DetailGrid2::Novo1Click() { B_Novo->click(); }

void TF_DetailGrid2::FormShow()
{
    try {
        if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->focusPolicy() != Qt::NoFocus)
            FirstTabField->setFocus();
    } catch (...) {
        // Focusing the first field is a courtesy; it must never stop the screen.
    }
}

void TF_DetailGrid2::FormKeyPress(int& Key) { framework::enterMovesFocus(this, Key); }

void TF_DetailGrid2::FormClose(widgets::CloseAction& Action)
{
    // Text still in the focused edit box counts as a change too: it must not vanish
    // without a question because the focus never left the box.
    if (MainTable && editing(MainTable)) {
        if (auto* c = qobject_cast<widgets::DBEdit*>(QApplication::focusWidget()); c && isAncestorOf(c))
            c->updateRecord();
    }
    if (!MainTable || NO_Update || !MainTable->cachedUpdates) return;
    if (!MainTable->updatesPending() && !RegistroAlterado(MainTable)) return;
    const int r = widgets::Dialogs::message(QStringLiteral("Dados alterados. Deseja gravar o registro?"),
                                            widgets::MsgType::Confirmation, widgets::Yes | widgets::No | widgets::Cancel,
                                            this);
    if (r == widgets::Cancel) {
        Action = widgets::CloseAction::None;
    } else if (r == widgets::Yes) {
        Grava();
    } else {
        Cancela();
    }
}

void TF_DetailGrid2::FormActivate()
{
    if (!SaveObjectsNow) return;
    show();
    raise();
    SavedObjects[0] = TSavedObject{};
    SavedObjects[0].OnShow = OnShow;
    OnShow = nullptr;
    SavedObjectsCount = 1;
    for (const auto& c : components()) {
        const bool button = c.className == QLatin1String("TSpeedButton") && c.name != QLatin1String("B_Sair");
        const bool item = c.className == QLatin1String("TMenuItem") && c.name != QLatin1String("Sair1");
        const bool grid = c.className == QLatin1String("TDBGrid");
        if (!button && !item && !grid) continue;
        if (SavedObjectsCount >= static_cast<int>(SavedObjects.size()))
            throw std::runtime_error("Tela com componentes demais para o modo somente leitura");
        TSavedObject& s = SavedObjects[static_cast<std::size_t>(SavedObjectsCount++)];
        s = TSavedObject{};
        s.SavedObject = c.object;
        s.SavedClass = c.className;
        if (button) {
            auto* w = qobject_cast<QWidget*>(c.object);
            s.Enabled = w->isEnabled();
            w->setEnabled(false);
        } else if (item) {
            auto* a = qobject_cast<QAction*>(c.object);
            s.Enabled = a->isEnabled();
            a->setEnabled(false);
        } else {
            auto* g = qobject_cast<widgets::DBGrid*>(c.object);
            s.ReadOnly = g->readOnly();
            g->setReadOnly(true);
        }
    }
    SaveObjectsNow = false;
}
