#pragma once
// The base of the record-edit screens: it edits the current row of the list's main query in
// place, saves and deletes inside a transaction over cached updates, asks before losing
// changes, and locks itself for users who may only look.

#include "toolbar.h"

#include "db/query.h"
#include "widgets/controls.h"
#include "widgets/form.h"

#include <QPointer>

#include <array>
#include <functional>

struct TSavedObject {
    QObject* SavedObject = nullptr;
    QString SavedClass;
    bool Enabled = false;
    bool ReadOnly = false;
    std::function<void()> OnShow, OnEnter, OnExit, OnKeyDown;
};
using TSavedObjects = std::array<TSavedObject, 513>;

class TF_DetailGrid2 : public widgets::Form {
    Q_OBJECT
public:
    explicit TF_DetailGrid2(QWidget* owner = nullptr);
    ~TF_DetailGrid2() override;

    // Components, in declaration order.
    widgets::PopupMenu* PopupMenu1;
    widgets::MenuItem* Novo1;
    widgets::MenuItem* Grava1;
    widgets::MenuItem* Sair1;
    QAction* N1;
    widgets::PopupMenu* PopupMenu2;
    widgets::MenuItem* Adiciona1;
    widgets::MenuItem* Modifica1;
    widgets::MenuItem* Exclui1;
    QObject* siLang_F_DetailGrid2;
    QFrame* Panel_ToolBar;
    QFrame* Bevel_Panel;
    QFrame* Panel_TopToolBar;
    QWidget* ToolBar1;
    widgets::SpeedButton* B_Novo;
    widgets::SpeedButton* B_Grava;
    widgets::SpeedButton* B_Sair;

    // Public fields.
    db::Query* MainTable = nullptr;
    int ButtonResult = 0;
    QPointer<QWidget> FirstTabField;
    bool NO_Insert = false, NO_Update = false, NO_Delete = false;
    std::function<void(bool)> OnCommit;
    std::function<void()> OnCancel;

    // Operations the list screen calls with its main query.
    void NovoRegistro(db::Query& MTable);
    void AlteraRegistro(db::Query& MTable);
    void ConsultaRegistro(db::Query& MTable);
    void ExcluiRegistro(db::Query& MTable);

    // Operations for derived screens.
    virtual void Novo();
    void Altera();
    virtual void Grava();
    void Cancela();
    void ExecutaOnExit();

    // Handlers.
    void B_NovoClick();
    void B_GravaClick();
    void B_SairClick();
    void FormShow();
    void Sair1Click();
    void Grava1Click();
    void Novo1Click();
    void FormKeyPress(int& Key);
    void FormCreate();
    void FormClose(widgets::CloseAction& Action);
    void FormActivate();

    QWidget* clientArea() const { return body_; }
    int savedObjectsCount() const { return SavedObjectsCount; }
    // The captions the translator gives for a language (1 to 3; others keep the current ones).
    void translate(int language);

private:
    void lePermissoes();
    void liftViewOnlyLock();

    QString LogOrbis;
    QWidget* CurrentComponent = nullptr;
    TSavedObjects SavedObjects;
    int SavedObjectsCount = 0;
    bool SaveObjectsNow = false;
    framework::ToolbarParts toolbar_;
    QWidget* body_;
};
