#include "global_form5.h"

#include "widgets/data_controls.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>

TF_Global_Form5::TF_Global_Form5(QWidget* owner)
    : widgets::Form(owner)
{
    setCaption(QStringLiteral("<Inserir um Título>"));
    body_ = framework::buildToolbarStrip(this, toolbar_);
    Panel_ToolBar = add(toolbar_.Panel_ToolBar, QStringLiteral("Panel_ToolBar"), QStringLiteral("TPanel"));
    Panel_TopToolBar = add(toolbar_.Panel_TopToolBar, QStringLiteral("Panel_TopToolBar"), QStringLiteral("TPanel"));
    ToolBar1 = add(toolbar_.ToolBar1, QStringLiteral("ToolBar1"), QStringLiteral("TToolBar"));
    Bevel_Panel = add(toolbar_.Bevel_Panel, QStringLiteral("Bevel_Panel"), QStringLiteral("TBevel"));
    Panel_Separator_1 = add(framework::addDivider(toolbar_, 1), QStringLiteral("Panel_Separator_1"), QStringLiteral("TPanel"));
    resize(398, 210 + 37);
}

TF_Single_Form5::TF_Single_Form5(QWidget* owner)
    : TF_Global_Form5(owner)
{
    B_Sair = add(widgets::makeSpeedButton(ToolBar1, QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"), 65, 26),
                 QStringLiteral("B_Sair"), QStringLiteral("TSpeedButton"));
    framework::addToToolbar(toolbar_, B_Sair);
    PopupMenu3 = add(new widgets::PopupMenu(this), QStringLiteral("PopupMenu3"), QStringLiteral("TPopupMenu"));
    Sair1 = add(PopupMenu3->addItem(QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape)), QStringLiteral("Sair1"),
                QStringLiteral("TMenuItem"));
    setPopupMenu(PopupMenu3);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    OnDestroy = [this] { FormDestroy(); };
    OnKeyPress = [this](int& k) { FormKeyPress(k); };
    B_Sair->OnClick = [this] { B_SairClick(); };
    Sair1->OnClick = [this] { Sair1Click(); };
}

TF_Single_Form5::~TF_Single_Form5() { runDestroy(); }

void TF_Single_Form5::FormCreate() { QApplication::processEvents(); }
void TF_Single_Form5::FormShow() {}
void TF_Single_Form5::FormDestroy() {}
void TF_Single_Form5::FormKeyPress(int& Key) { framework::enterMovesFocus(this, Key); }
void TF_Single_Form5::B_SairClick() { close(); }
void TF_Single_Form5::Sair1Click() { B_Sair->click(); }

namespace framework {

void enterMovesFocus(widgets::Form* form, int& key)
{
    if (key != 13) return;
    QWidget* focused = QApplication::focusWidget();
    if (auto* grid = qobject_cast<widgets::DBGrid*>(focused)) {
        const int i = grid->selectedIndex();
        int next = 0;
        for (int k = i + 1; k < static_cast<int>(grid->columns().size()); ++k)
            if (grid->columns()[static_cast<std::size_t>(k)].visible) {
                next = k;
                break;
            }
        grid->setSelectedIndex(next);
        return; // the grid sees the Enter too
    }
    if (qobject_cast<QPlainTextEdit*>(focused) || qobject_cast<QTextEdit*>(focused)) return;
    key = 0;
    form->focusNextControl();
}

} // namespace framework
