#pragma once
// Toolbar pieces and menus: flat speed buttons, the white toolbar strip, popup menu items
// with shortcuts that perform a click of their button.

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QToolButton>

#include <functional>

namespace widgets {

class Form;

class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent = nullptr);
    std::function<void()> OnClick;
    // Runs the click handler whether or not the button is enabled, as a menu item that
    // clicks its button does. Errors go to the application-wide handler.
    void click();
    void setCaption(const QString& c) { setText(c); }
    QString caption() const { return text(); }
};

class MenuItem : public QAction {
    Q_OBJECT
public:
    MenuItem(const QString& caption, QObject* parent);
    std::function<void()> OnClick;
    void click();
    void setCaption(const QString& c) { setText(c); }
    QString caption() const { return text(); }
};

// The white strip across the top of every framework screen: a 5-pixel margin, the toolbar
// (30 high) and a bottom line.
class ToolBarStrip : public QFrame {
    Q_OBJECT
public:
    explicit ToolBarStrip(QWidget* parent, int buttonWidth = 70, int buttonHeight = 26);
    QWidget* toolBar() const { return toolBar_; }
    void addButton(SpeedButton* b, int width);
    void addDivider(int width = 8);
    int buttonHeight() const { return buttonHeight_; }

private:
    QWidget* toolBar_;
    int buttonHeight_;
};

// A popup menu whose items' shortcuts work anywhere inside their form and nowhere else, so
// they never fight the host's own shortcuts.
class PopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit PopupMenu(QWidget* parent);
    MenuItem* addItem(const QString& caption, const QKeySequence& shortcut = {});
    QAction* addSeparatorItem();
    // The widget (a form or a grid) whose popup menu this is: its shortcuts then work
    // anywhere inside that widget.
    void attachTo(QWidget* target);
    QWidget* attachedTo() const { return target_; }

private:
    QWidget* target_ = nullptr;
};

// Makes a flat speed button with the framework's look: bold navy caption and a tooltip.
SpeedButton* makeSpeedButton(QWidget* parent, const QString& caption, const QString& tooltip, int width, int height);

} // namespace widgets
