#include "widgets/exception_handler.h"
#include "widgets/dialogs.h"

#include "db/error.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

#include <chrono>

#include <cstdio>

namespace widgets {

namespace {
ExceptionHandler& installed()
{
    static ExceptionHandler h;
    return h;
}
} // namespace

void setApplicationExceptionHandler(ExceptionHandler h) { installed() = std::move(h); }
bool hasApplicationExceptionHandler() { return static_cast<bool>(installed()); }

QString exceptionText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

void handleException(QObject* sender, std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const db::Abort&) {
        return; // the user has already been told, or nothing needs saying
    } catch (...) {
    }
    try {
        if (installed()) {
            installed()(sender, e);
            return;
        }
        Dialogs::message(exceptionText(e), MsgType::Error);
    } catch (...) {
        // The handler itself failed: say so where someone can see it rather than take the
        // host down with an exception escaping the event loop.
        std::fprintf(stderr, "orbis: error while reporting an error: %s\n",
                     exceptionText(std::current_exception()).toLocal8Bit().constData());
    }
}

namespace {

// Installed only while the engine waits: Esc is noted, the rest of the user's input is
// dropped, everything else (painting, resizing) goes on.
class EscDuringWait final : public QObject {
public:
    bool pressed = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) pressed = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::Close:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        default:
            return false;
        }
    }
};

// A query that answers within this never pumps the screen's events: most never get here.
constexpr auto kQuietWait = std::chrono::milliseconds(250);

bool escPressed = false;
bool pumpingEvents = false;

} // namespace

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    escPressed = false;
    const auto since = std::chrono::steady_clock::now();
    watch_ = std::make_unique<db::CancelWatch>([since] {
        if (escPressed) return true;
        if (!qApp || std::chrono::steady_clock::now() - since < kQuietWait) return false;
        EscDuringWait filter;
        qApp->installEventFilter(&filter);
        // Timers and sockets stay out: what they would start must not run in the middle of
        // the engine's work on this connection.
        pumpingEvents = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        pumpingEvents = false;
        qApp->removeEventFilter(&filter);
        escPressed = escPressed || filter.pressed;
        return escPressed;
    });
}

WaitCursor::~WaitCursor()
{
    watch_.reset();
    QApplication::restoreOverrideCursor();
}

bool WaitCursor::escPressedDuringWait() { return escPressed; }

bool WaitCursor::pumping() { return pumpingEvents; }

} // namespace widgets
