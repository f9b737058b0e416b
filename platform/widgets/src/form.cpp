#include "widgets/form.h"
#include "widgets/controls.h"
#include "widgets/exception_handler.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

namespace widgets {

Form::Form(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint)
{
    // Keystrokes are previewed by the form before the focused control sees them.
    qApp->installEventFilter(this);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

Form::~Form()
{
    if (qApp) qApp->removeEventFilter(this);
}

void Form::registerComponent(QObject* c, const QString& name, const QString& className)
{
    c->setObjectName(name);
    components_.push_back(Component{c, name, className});
}

QObject* Form::findComponent(const QString& name) const
{
    for (const auto& c : components_)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return c.object;
    return nullptr;
}

void Form::runCreate()
{
    if (OnCreate) guarded(this, [this] { OnCreate(); });
}

void Form::runDestroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    if (OnDestroy) guarded(this, [this] { OnDestroy(); });
}

int Form::showModal()
{
    modal_ = true;
    const int r = exec();
    modal_ = false;
    return r;
}

bool Form::closeForm() { return close(); }

void Form::focusNextControl() { focusNextChild(); }

void Form::setPopupMenu(PopupMenu* menu)
{
    popup_ = menu;
    if (menu) menu->attachTo(this);
}

void Form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    inShow_ = true;
    if (OnShow) guarded(this, [this] { OnShow(); });
    inShow_ = false;
}

void Form::closeEvent(QCloseEvent* e)
{
    // A show handler that lets events through (processEvents) can see a close before a modal
    // showing has started its loop; hiding then would leave that loop waiting on a hidden
    // window for ever. The close is taken up again once the showing has settled.
    if (inShow_) {
        e->ignore();
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
        return;
    }
    CloseAction action = CloseAction::Hide;
    bool failed = false;
    if (OnClose) {
        try {
            OnClose(action);
        } catch (...) {
            failed = true;
            handleException(this, std::current_exception());
        }
    }
    if (failed || action == CloseAction::None) {
        e->ignore();
        return;
    }
    e->accept();
    QDialog::done(QDialog::Rejected);
    if (action == CloseAction::Free) deleteLater();
}

void Form::reject()
{
    // The toolkit's dialogs close on Esc by themselves; ours close only through their own
    // handlers (the Esc shortcut of a menu item), and always through OnClose.
    close();
}

bool Form::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && OnActivate) guarded(this, [this] { OnActivate(); });
    if (e->type() == QEvent::ContextMenu && popup_) {
        auto* ce = static_cast<QContextMenuEvent*>(e);
        popup_->popup(ce->globalPos());
        return true;
    }
    return QDialog::event(e);
}

void Form::keyPressEvent(QKeyEvent* e)
{
    // No built-in Esc or Enter behaviour: both belong to the screen's own handlers.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool Form::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress || !OnKeyPress) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w)) || w->window() != this) return false;
    // A key the control ignores travels up to its parents, through this filter again: the
    // form previews it once, when it reaches the focused control.
    QWidget* focused = QApplication::focusWidget();
    if (focused && w != focused) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    int key = 0;
    if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) key = 13;
    else if (ke->key() == Qt::Key_Escape) key = 27;
    else if (!ke->text().isEmpty()) key = ke->text().at(0).unicode();
    if (key == 0) return false;
    int original = key;
    bool failed = false;
    try {
        OnKeyPress(key);
    } catch (...) {
        failed = true;
        handleException(this, std::current_exception());
    }
    // A consumed key (set to 0) never reaches the control.
    return failed || (original != 0 && key == 0);
}

} // namespace widgets
