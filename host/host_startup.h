#pragma once
// What keeps the host from starting (a bad option, a database it cannot open) told to the
// user in their language: a window with the technical text at hand for support, one line on
// the standard error, and a non-zero exit.

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace host {

enum class FaultKind {
    BadOption,
    BadLanguage,
    BadCompany,
    BadUser,
    FileMissing,
    FileEmpty,
    NotADatabase,
    Damaged,
    CannotOpen,
    LoginRefused,
    ServerDown,
    ServerRefused,
};

struct StartupFault : std::runtime_error {
    // `subject`: what the message names (the file, the user, the bad value); what() is the
    // technical text.
    StartupFault(FaultKind k, std::string what, const std::string& technical);
    FaultKind kind;
    std::string subject;
};

// The message for the user (language 1 Portuguese, 2 Spanish, 3 English; Portuguese else).
QString faultMessage(FaultKind kind, const QString& subject, int language);

// An embedded database file must be there, hold something, and be a database before the
// engine is given it: the engine would otherwise create, or start writing to, whatever it
// finds at the path.
void checkDatabaseFile(const std::string& path);

// What went wrong while opening the database, by the engine's codes.
StartupFault classifyOpenError(std::exception_ptr e, const std::string& shownDatabase, const std::string& user,
                               bool server);

// Writes the one line on the standard error, then shows the window until the user closes it
// (nothing is shown without an application object).
void showFault(const QString& message, const QString& technical, int language);

} // namespace host
