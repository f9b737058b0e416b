#pragma once
// The two base screens of the module's simple screens: a window with the white toolbar
// strip, and one that adds an exit button, Esc and the Enter key handling.

#include "toolbar.h"

#include "widgets/controls.h"
#include "widgets/form.h"

class TF_Global_Form5 : public widgets::Form {
    Q_OBJECT
public:
    explicit TF_Global_Form5(QWidget* owner = nullptr);

    QFrame* Panel_ToolBar;
    QFrame* Panel_TopToolBar;
    QWidget* ToolBar1;
    QFrame* Bevel_Panel;
    QWidget* Panel_Separator_1;

    // The client area below the strip, for the screen's own controls.
    QWidget* clientArea() const { return body_; }

protected:
    framework::ToolbarParts toolbar_;

private:
    QWidget* body_;
};

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* owner = nullptr);
    ~TF_Single_Form5() override;

    widgets::SpeedButton* B_Sair;
    widgets::PopupMenu* PopupMenu3;
    widgets::MenuItem* Sair1;

    // Handlers; a derived screen that handles the same event calls these first.
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void FormKeyPress(int& Key);
    void B_SairClick();
    void Sair1Click();
};

namespace framework {
// Enter handling shared by single and edit screens: outside grids and multi-line edits
// Enter moves to the next control; in a grid it selects the next column (wrapping); a
// multi-line edit keeps its Enter.
void enterMovesFocus(widgets::Form* form, int& key);
} // namespace framework
