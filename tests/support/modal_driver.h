#pragma once
// Drives modal screens in tests. Answers are scheduled before the call that opens the screen
// (the answer to a nested screen before the click that opens it); one timer polls
// QApplication::activeModalWidget() and runs the first scheduled answer that fits the screen
// on top. A screen that no answer fits within the watchdog's time was forgotten by the test:
// the driver reports it, naming its class, title and text, and closes it, so the test goes on
// to its checks instead of hanging.
//
// Never ASSERT in an answer: record what it sees and check after the modal call returned.
//
// Processes without GoogleTest (a clerk loaded into the host program) define
// ORBIS_MODAL_DRIVER_NO_GTEST and report through onForgotten.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <list>
#include <utility>
#include <vector>

#ifndef ORBIS_MODAL_DRIVER_NO_GTEST
#include <gtest/gtest.h>
#endif

namespace testsupport {

// Makes w's window the active one before returning. Shortcuts and focus act only in the
// active window, and activateWindow() only asks the platform, which answers with an event of
// its own: wait for that answer here rather than leave it to the platform's timing.
inline void activateNow(QWidget* w)
{
    QWidget* top = w->window();
    top->activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != top && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What a screen shows, for a failure message: class, object name, title and text.
inline QString describeModal(QWidget* w)
{
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        text = box->text();
        if (!box->informativeText().isEmpty()) text += QLatin1Char(' ') + box->informativeText();
    } else {
        const auto add = [&text](const QString& t) {
            if (!t.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + t;
        };
        for (auto* label : w->findChildren<QLabel*>()) add(label->text());
        // An error window shows its message in a text box.
        for (auto* memo : w->findChildren<QPlainTextEdit*>()) add(memo->toPlainText());
    }
    return QStringLiteral("%1 \"%2\" titled \"%3\" showing \"%4\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), w->windowTitle(), text);
}

class ModalDriver {
public:
    using Match = std::function<bool(QWidget*)>;
    using Action = std::function<void(QWidget*)>;

    // watchdogMs: how long a modal screen may stay on top with no answer for it.
    explicit ModalDriver(int watchdogMs = 15000, int pollMs = 10)
        : watchdogMs_(watchdogMs)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { look(); });
        poll_.start(pollMs);
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // Answers the next modal screen of type T.
    template <class T>
    void when(std::function<void(T*)> action)
    {
        when([](QWidget* w) { return dynamic_cast<T*>(w) != nullptr; },
             [action = std::move(action)](QWidget* w) { action(dynamic_cast<T*>(w)); });
    }
    // Answers the next modal screen with that object name (a form's name, as a host sees it).
    void whenNamed(const QString& objectName, Action action)
    {
        when([objectName](QWidget* w) { return w->objectName() == objectName; }, std::move(action));
    }
    // Answers the next modal screen `match` accepts. Answers are tried in the order they were
    // scheduled; each runs once.
    void when(Match match, Action action) { steps_.push_back({std::move(match), std::move(action)}); }

    // Only the first answer not run yet may act: for a script of steps over screens that come
    // back (a list, its detail, the list again), where a later step must not take an earlier
    // step's screen.
    bool inOrder = false;

    // Scheduled answers not run yet, and answers run.
    std::size_t pending() const { return steps_.size(); }
    std::size_t answered() const { return answered_; }

    // Told of each forgotten screen (after it is described, before it is closed). By default
    // the running test fails with the description.
    std::function<void(const QString&)> onForgotten = [](const QString& what) {
#ifndef ORBIS_MODAL_DRIVER_NO_GTEST
        ADD_FAILURE() << "modal screen left unanswered: " << what.toStdString();
#else
        std::fprintf(stderr, "modal screen left unanswered: %s\n", what.toLocal8Bit().constData());
#endif
    };
    // Set once the watchdog closed a screen; forgotten holds what each one showed.
    bool timedOut = false;
    std::vector<QString> forgotten;

private:
    struct Step {
        Match match;
        Action action;
    };

    void look()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) {
            waiting_ = nullptr;
            return;
        }
        for (auto it = steps_.begin(); it != steps_.end(); ++it) {
            if (!it->match(w)) {
                if (inOrder) break;
                continue;
            }
            Action action = std::move(it->action);
            steps_.erase(it);
            ++answered_;
            waiting_ = nullptr;
            // Shortcuts act only in the active window: do not leave that to the platform's timing.
            activateNow(w);
            // Run outside the poll: an answer that opens a nested modal screen runs its loop,
            // and this timer never fires again while its own handler is still running.
            QPointer<QWidget> target(w);
            QTimer::singleShot(0, w, [target, action = std::move(action)] {
                if (target) action(target);
            });
            return;
        }
        if (waiting_ != w) {
            waiting_ = w;
            since_.start();
            return;
        }
        if (since_.elapsed() < watchdogMs_) return;
        waiting_ = nullptr;
        timedOut = true;
        const QString what = describeModal(w);
        forgotten.push_back(what);
        if (onForgotten) onForgotten(what);
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        else w->close();
        // A screen that refuses to close still must not hold the test: its loop ends when it hides.
        if (w->isVisible()) w->hide();
    }

    int watchdogMs_;
    QTimer poll_;
    std::list<Step> steps_;
    std::size_t answered_ = 0;
    QPointer<QWidget> waiting_; // on top with no answer since `since_`
    QElapsedTimer since_;
};

} // namespace testsupport
