/*
 * Builds the clickable pieces of a screen: flat buttons, menu actions, a white strip that holds
 * buttons, and a popup menu whose shortcuts also work in another widget. A Qt click or trigger
 * signal ends in click(), which runs OnClick, if one is set, inside guarded(), so an exception
 * goes to the application's handler and not into Qt's event loop. The strip takes over buttons
 * built elsewhere and lays them out from left to right.
 */
#include "widgets/controls.h"
#include "widgets/exception_handler.h"
#include "widgets/form.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace widgets {

SpeedButton::SpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, [this] { click(); });
}

void SpeedButton::click()
{
    if (OnClick) guarded(this, [this] { OnClick(); });
}

MenuItem::MenuItem(const QString& caption, QObject* parent)
    : QAction(caption, parent)
{
    connect(this, &QAction::triggered, this, [this] { click(); });
}

void MenuItem::click()
{
    if (OnClick) guarded(this, [this] { OnClick(); });
}

ToolBarStrip::ToolBarStrip(QWidget* parent, int, int buttonHeight)
    : QFrame(parent)
    , buttonHeight_(buttonHeight)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // The 37 pixels are the 5 above the toolbar, its 30 and the 2 of the bevel, so changing one of
    // them means changing this total.
    setFixedHeight(37);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addSpacing(5); // the margin above the toolbar
    toolBar_ = new QWidget(this);
    toolBar_->setFixedHeight(30);
    auto* h = new QHBoxLayout(toolBar_);
    h->setContentsMargins(1, 0, 0, 0);
    h->setSpacing(0);
    // This stretch pushes the buttons to the left. It must stay the last item, because addButton
    // and addDivider insert at count() - 1, just before it.
    h->addStretch(1);
    v->addWidget(toolBar_);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(2);
    v->addWidget(bevel);
}

void ToolBarStrip::addButton(SpeedButton* b, int width)
{
    auto* h = static_cast<QHBoxLayout*>(toolBar_->layout());
    b->setParent(toolBar_);
    // Overrides the size the button was made with, such as the one makeSpeedButton sets.
    b->setFixedSize(width, buttonHeight_);
    h->insertWidget(h->count() - 1, b);
}

void ToolBarStrip::addDivider(int width)
{
    auto* h = static_cast<QHBoxLayout*>(toolBar_->layout());
    h->insertSpacing(h->count() - 1, width);
}

PopupMenu::PopupMenu(QWidget* parent)
    : QMenu(parent)
{
}

MenuItem* PopupMenu::addItem(const QString& caption, const QKeySequence& shortcut)
{
    auto* item = new MenuItem(caption, this);
    if (!shortcut.isEmpty()) {
        item->setShortcut(shortcut);
        // Scoped to the widget the menu belongs to, so the host's shortcuts are left alone.
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(item);
    // Covers items added after attachTo; those added earlier are handed over by attachTo itself.
    if (target_) target_->addAction(item);
    return item;
}

QAction* PopupMenu::addSeparatorItem() { return addSeparator(); }

void PopupMenu::attachTo(QWidget* target)
{
    // The target needs the actions themselves, since a widget-scoped shortcut fires only through a
    // widget the action was added to.
    target_ = target;
    for (QAction* a : actions())
        if (!a->isSeparator()) target->addAction(a);
}

SpeedButton* makeSpeedButton(QWidget* parent, const QString& caption, const QString& tooltip, int width, int height)
{
    auto* b = new SpeedButton(parent);
    b->setText(caption);
    b->setToolTip(tooltip);
    b->setAutoRaise(true); // flat
    b->setFixedSize(width, height);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    QPalette p = b->palette();
    // Navy while usable; a withdrawn action keeps the platform's grey, so the clerk sees it.
    p.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 0, 128));
    p.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(0, 0, 128));
    b->setPalette(p);
    return b;
}

} // namespace widgets
