#pragma once
// Drives modal screens in tests: an action is scheduled before the call that opens the
// screen, runs once the screen is the active modal widget, and a watchdog closes everything
// (and marks the test failed) instead of letting a forgotten dialog hang the run.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace testsupport {

class ModalDriver {
public:
    explicit ModalDriver(int watchdogMs = 15000)
    {
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            timedOut = true;
            while (QWidget* w = QApplication::activeModalWidget()) w->hide();
        });
        watchdog_.start(watchdogMs);
    }

    // Runs `action` on the next modal widget of type T (polled every 10 ms). Never ASSERT in
    // an action: record what it sees and check after the modal call returned.
    template <class T>
    void when(std::function<void(T*)> action)
    {
        auto* t = new QTimer(&owner_); // dies with the driver if the screen never shows
        t->setInterval(10);
        QObject::connect(t, &QTimer::timeout, [t, action] {
            auto* w = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!w || !w->isVisible()) return;
            t->stop();
            t->deleteLater();
            // Shortcuts act only in the active window: do not leave that to the platform's timing.
            w->activateWindow();
            QApplication::setActiveWindow(w);
            action(w);
        });
        t->start();
    }

    bool timedOut = false;

private:
    QObject owner_;
    QTimer watchdog_;
};

} // namespace testsupport
