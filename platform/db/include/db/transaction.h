#pragma once
// Atomic units of work as scope guards: a scope that starts a unit ends it, and a scope left
// without saying that the work is done (an error on its way out, an early return) undoes it.
//
// One concept, AtomicUnit: whoever starts a unit gives the steps that finish and undo it.
// Transaction and Savepoint are the two units of a Connection; the backends use AtomicUnit
// itself for the units they run on their raw sessions (a statement's savepoint, a cursor's
// read-only transaction, a sequence draw).
//
// Undoing at the end of a scope never throws and never hides the error that caused it: that
// error is the one the caller must hear about, not a second one from undoing on a connection
// that may be gone. What the undo itself says is swallowed; a caller that needs to know whether
// it worked undoes explicitly (rollback()), which reports its error. Nothing is reported as
// done that was not: a unit whose finish step fails is still open (and undone at the end of
// the scope), so a commit on a lost connection throws instead of counting as committed.

#include "db/connection.h"
#include "db/export.h"

#include <cstddef>
#include <functional>
#include <string>

namespace db {

class DB_EXPORT AtomicUnit {
public:
    using Step = std::function<void()>;

    // Runs `start`; the unit is open once it has returned. A unit whose start throws has
    // nothing to undo and its error goes to the caller; a unit whose undo copes with a start
    // that went only part of the way is given an empty start and starts in the guarded scope.
    // Empty steps do nothing.
    AtomicUnit(const Step& start, Step finish, Step undo);
    // Undoes the unit if it is still open; whatever the undo throws is swallowed.
    ~AtomicUnit();

    // Ends the unit keeping its work. When the finish step throws, the unit stays open and is
    // undone at the end of the scope; its error goes to the caller.
    void finish();
    // Ends the unit undoing its work, now. Its error goes to the caller, and the unit counts
    // as ended either way: the undo is not tried a second time.
    void undo();
    bool open() const noexcept { return open_; }

    // A guard belongs to one scope (or to the one object whose lifetime it follows): not
    // copied, not moved, not allocated on its own.
    AtomicUnit(const AtomicUnit&) = delete;
    AtomicUnit& operator=(const AtomicUnit&) = delete;
    AtomicUnit(AtomicUnit&&) = delete;
    AtomicUnit& operator=(AtomicUnit&&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

private:
    Step finish_, undo_;
    bool open_ = false;
};

// A transaction of the connection: begun here, rolled back at the end of the scope unless
// committed. The connection must have none in progress, and must outlive the guard.
class DB_EXPORT Transaction {
public:
    explicit Transaction(Connection& c);

    void commit();
    void rollback();
    bool open() const noexcept { return unit_.open(); }

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

private:
    AtomicUnit unit_;
};

// A savepoint of the connection, inside or outside a transaction: set here, rolled back to
// and released at the end of the scope unless released before. Rolling back to it keeps what
// the transaction around it did before it; releasing it keeps its work in that transaction.
class DB_EXPORT Savepoint {
public:
    Savepoint(Connection& c, std::string name);
    // A savepoint must have a name.
    Savepoint(Connection& c, std::nullptr_t) = delete;

    void release();
    void rollback();
    bool open() const noexcept { return unit_.open(); }

    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;
    static void* operator new(std::size_t) = delete;
    static void* operator new[](std::size_t) = delete;

private:
    AtomicUnit unit_;
};

} // namespace db
