#include "widgets/exception_handler.h"
#include "widgets/dialogs.h"

#include "db/error.h"

#include <QApplication>
#include <QCursor>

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

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace widgets
