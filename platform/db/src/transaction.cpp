#include "db/transaction.h"

#include <utility>

namespace db {

AtomicUnit::AtomicUnit(const Step& start, Step finish, Step undo)
    : finish_(std::move(finish)), undo_(std::move(undo))
{
    if (start) start();
    open_ = true;
}

AtomicUnit::~AtomicUnit()
{
    if (!open_) return;
    open_ = false;
    try {
        if (undo_) undo_();
    } catch (...) {
        // Either an error is on its way out of the scope, and it is the one to report, or the
        // scope ended without finishing, and a destructor has no one to tell.
    }
}

void AtomicUnit::finish()
{
    if (!open_) usageError("The unit of work was already ended");
    if (finish_) finish_();
    open_ = false;
}

void AtomicUnit::undo()
{
    if (!open_) usageError("The unit of work was already ended");
    open_ = false;
    if (undo_) undo_();
}

Transaction::Transaction(Connection& c)
    : unit_([&c] { c.begin(); }, [&c] { c.commit(); }, [&c] { c.rollback(); })
{
}

void Transaction::commit() { unit_.finish(); }

void Transaction::rollback() { unit_.undo(); }

Savepoint::Savepoint(Connection& c, std::string name)
    : unit_([&c, &name] { c.savepoint(name); }, [&c, name] { c.releaseSavepoint(name); },
            [&c, name] {
                c.rollbackToSavepoint(name);
                c.releaseSavepoint(name);
            })
{
}

void Savepoint::release() { unit_.finish(); }

void Savepoint::rollback() { unit_.undo(); }

} // namespace db
