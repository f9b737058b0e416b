#pragma once
// The application-wide exception handler: every exception that escapes an event handler of
// a module screen comes here. The silent abort ends the operation quietly; anything else
// goes to the installed handler (the error window once the host has synchronised), or to a
// default message box before that.

#include <QObject>

#include "db/connection.h"

#include <exception>
#include <memory>
#include <functional>

namespace widgets {

using ExceptionHandler = std::function<void(QObject* sender, std::exception_ptr e)>;

void setApplicationExceptionHandler(ExceptionHandler h);
bool hasApplicationExceptionHandler();
// Routes one caught exception; never throws.
void handleException(QObject* sender, std::exception_ptr e);
// The text of an exception as the default handler shows it.
QString exceptionText(std::exception_ptr e);

// Runs an event handler; whatever escapes it is routed as above.
template <class F>
void guarded(QObject* sender, F&& f)
{
    try {
        f();
    } catch (...) {
        handleException(sender, std::current_exception());
    }
}

// The hourglass for as long as the guard lives, restored on every path out.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    // While the hourglass shows, a query the engine takes long over lets the screen repaint
    // and takes Esc as the clerk giving up on it (see db::CancelWatch); other keys and clicks
    // are dropped until the hourglass goes.
    static bool escPressedDuringWait();
    // True while the screen repaints in the middle of the engine's work: nothing may ask the
    // connection for more rows then (a view growing its rows must wait).
    static bool pumping();

private:
    std::unique_ptr<db::CancelWatch> watch_;
};

} // namespace widgets
