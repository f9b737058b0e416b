#pragma once
// A screen of the module. Its components are members created in declaration order and
// registered here, so they can be enumerated in creation order with their class names (the
// view-only lock of the edit screens walks them). Event handlers are plain function objects,
// so a screen can take one away and give it back later; every handler runs through the
// application-wide exception guard.

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;

namespace widgets {

enum class CloseAction { None, Hide, Free, Minimize };

class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget* owner = nullptr);
    ~Form() override;

    struct Component {
        QObject* object;
        QString name;
        QString className; // the system's own class name ("TSpeedButton", "TMenuItem", ...)
    };

    // Registers a component under its name and class name and returns it.
    template <class T>
    T* add(T* component, const QString& name, const QString& className)
    {
        registerComponent(component, name, className);
        return component;
    }
    const std::vector<Component>& components() const { return components_; }
    QObject* findComponent(const QString& name) const;

    QString caption() const { return windowTitle(); }
    void setCaption(const QString& c) { setWindowTitle(c); }

    // Handlers, bound by the screen definition. Empty means none.
    std::function<void()> OnCreate, OnShow, OnActivate, OnDestroy;
    std::function<void(CloseAction&)> OnClose;
    // Previewed key presses: the handler may consume the key by setting it to 0.
    std::function<void(int& key)> OnKeyPress;

    // Runs the creation handler (through the guard); factories call it once built.
    void runCreate();
    // Runs the destroy handler; call before deleting a screen whose handler matters.
    void runDestroy();

    // Shows modally and returns when the screen closes.
    int showModal();
    // Closes as the toolkit does: asks OnClose, which may refuse (CloseAction::None).
    bool closeForm();

    // Moves the focus to the next control in tab order.
    void focusNextControl();

    // The form's popup menu: right click shows it, its items' shortcuts work in the form.
    void setPopupMenu(class PopupMenu* menu);
    class PopupMenu* popupMenu() const { return popup_; }

    // Handlers ran this showing: for tests.
    bool isShowingModal() const { return modal_; }

protected:
    void registerComponent(QObject* c, const QString& name, const QString& className);
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    std::vector<Component> components_;
    bool destroyed_ = false;
    class PopupMenu* popup_ = nullptr;
    bool modal_ = false;
    bool inShow_ = false;
};

} // namespace widgets
