#include "postgres/pg_cursor.h"

#include "postgres/pg_connection.h"
#include "postgres/pg_support.h"

#include <algorithm>
#include <chrono>

namespace db::pg {

// ---------------------------------------------------------------- cursor

// Rows are read through a server-side cursor, a page per round trip, so a large result costs
// the client one page, and other statements may run on the connection between two pages (a
// list keeps its query open while an edit screen writes).
//
// The cursor is declared WITH HOLD, so it outlives the transaction it was declared in: a
// commit of the edit screen's transaction keeps the list readable. Outside a transaction the
// server keeps the result from the declaring statement on; inside one it keeps it from the
// commit on. A rollback (or a rollback to a savepoint taken before the cursor) makes the
// server drop the cursor; the next page then declares it again and skips the rows already
// read, which gives the rows as they are after the rollback, the nearest there is to what
// the list had. A statement that cannot run in a held cursor (SELECT ... FOR UPDATE) is
// read at once instead; it locks rows for a transaction and is short.
class PgCursor final : public Cursor {
public:
    PgCursor(PgConnection* c, std::string name, std::string sql, std::vector<Value> params,
             const QueryOptions& options = {})
        : conn_(c), name_(std::move(name)), sql_(std::move(sql)), params_(std::move(params)),
          untrusted_(options.untrusted), timeLimit_(options.timeLimit)
    {
        conn_->cursors_.insert(this);
    }

    ~PgCursor() override
    {
        if (!conn_) return;
        conn_->cursors_.erase(this);
        if (onServer_) {
            try {
                conn_->atomically([&] { return closeOnServer(); });
            } catch (...) {
                // A lost connection or a cursor the server already dropped: nothing to free.
            }
        }
    }

    void open()
    {
        if (untrusted_) return openUntrusted();
        if (!isQuery(sql_)) return readAtOnce();
        try {
            try {
                conn_->atomically([&] { return declareAndRead(); });
            } catch (const DatabaseError& e) {
                if (e.engineCode() != kIndeterminateType) throw;
                textForUnknown_ = true;
                conn_->atomically([&] { return declareAndRead(); });
            }
        } catch (const DatabaseError& e) {
            if (e.engineCode() != "0A000") throw; // feature not supported (FOR UPDATE, ...)
            readAtOnce();
        }
    }

    const std::vector<ColumnInfo>& columns() const override { return columns_; }

    bool fetch(std::vector<Value>& row) override
    {
        while (!page_ || pageRow_ >= PQntuples(page_.get())) {
            if (exhausted_ || !conn_) {
                page_.reset();
                return false;
            }
            try {
                conn_->atomically([&] { return readPage(); });
            } catch (const DatabaseError& e) {
                if (e.engineCode() != "34000") throw; // invalid cursor name: dropped by a rollback
                onServer_ = false;
                if (untrusted_)
                    openUntrusted();
                else
                    conn_->atomically([&] { return declareAndRead(); });
            }
        }
        const int n = static_cast<int>(columns_.size());
        row.resize(columns_.size());
        for (int c = 0; c < n; ++c)
            row[static_cast<std::size_t>(c)] = readValue(page_.get(), pageRow_, c, types_[static_cast<std::size_t>(c)]);
        ++pageRow_;
        return true;
    }

    void detach() { conn_ = nullptr; }

private:
    // An untrusted statement runs read-only. Outside a transaction it is declared in a
    // read-only transaction of its own, which the first page's commit ends: a held cursor's
    // whole result is computed at that commit, so nothing of the statement runs afterwards,
    // outside the read-only transaction. Inside the caller's transaction it is read at once
    // under a savepoint made read-only and rolled back. Either way the session's settings are
    // put back afterwards, and the wait can be abandoned (time limit, Esc).
    void openUntrusted()
    {
        PgConnection::Watch watch;
        watch.hasDeadline = timeLimit_.count() > 0;
        watch.deadline = std::chrono::steady_clock::now() + timeLimit_;
        PgConnection::Watch* outer = conn_->watch_;
        conn_->watch_ = &watch;
        struct Back {
            PgConnection* c;
            PgConnection::Watch* w;
            ~Back() { c->watch_ = w; }
        } back{conn_, outer};

        const bool ownTransaction = PQtransactionStatus(conn_->conn_) == PQTRANS_IDLE;
        PgConnection::Settings before;
        try {
            if (ownTransaction) {
                conn_->command("BEGIN READ ONLY");
                before = conn_->readSettings();
                try {
                    declareAndRead();
                } catch (const DatabaseError& e) {
                    if (e.engineCode() != kIndeterminateType || textForUnknown_) throw;
                    conn_->command("ROLLBACK; BEGIN READ ONLY");
                    textForUnknown_ = true;
                    declareAndRead();
                }
                conn_->command("COMMIT");
            } else {
                before = conn_->readSettings();
                conn_->command(std::string("SAVEPOINT ") + kUntrustedSavepoint
                               + "; SET LOCAL transaction_read_only = on");
                Result all = conn_->run(sql_, params_, textForUnknown_);
                conn_->command(std::string("ROLLBACK TO SAVEPOINT ") + kUntrustedSavepoint + "; RELEASE SAVEPOINT "
                               + kUntrustedSavepoint);
                if (!described_) describe(all.get());
                page_ = std::move(all);
                // Read again after a rollback dropped the cursor: the rows already handed out
                // are skipped.
                pageRow_ = static_cast<int>(std::min<std::int64_t>(consumed_, PQntuples(page_.get())));
                consumed_ = PQntuples(page_.get());
                exhausted_ = true;
            }
        } catch (...) {
            onServer_ = false;
            conn_->watch_ = outer;
            const auto ts = PQtransactionStatus(conn_->conn_);
            if (ownTransaction && (ts == PQTRANS_INTRANS || ts == PQTRANS_INERROR)) {
                Result ignored(PQexec(conn_->conn_, "ROLLBACK"));
            } else if (!ownTransaction && (ts == PQTRANS_INTRANS || ts == PQTRANS_INERROR)) {
                const std::string undo = std::string("ROLLBACK TO SAVEPOINT ") + kUntrustedSavepoint
                    + "; RELEASE SAVEPOINT " + kUntrustedSavepoint;
                Result ignored(PQexec(conn_->conn_, undo.c_str()));
            }
            try {
                if (!before.empty()) conn_->restoreSettings(before);
            } catch (...) {
                // The first error is the one to report.
            }
            throw;
        }
        conn_->watch_ = outer;
        conn_->restoreSettings(before);
    }

    void readAtOnce()
    {
        auto run = [&] {
            page_ = conn_->run(sql_, params_, textForUnknown_);
            return 0;
        };
        try {
            conn_->atomically(run);
        } catch (const DatabaseError& e) {
            if (e.engineCode() != kIndeterminateType || textForUnknown_) throw;
            textForUnknown_ = true;
            conn_->atomically(run);
        }
        describe(page_.get());
        exhausted_ = true;
        pageRow_ = 0;
    }

    int declareAndRead()
    {
        conn_->run("DECLARE " + name_ + " NO SCROLL CURSOR WITH HOLD FOR " + sql_, params_, textForUnknown_);
        onServer_ = true;
        if (consumed_ > 0)
            conn_->run("MOVE FORWARD " + std::to_string(consumed_) + " IN " + name_, {});
        return readPage();
    }

    int readPage()
    {
        page_ = conn_->run("FETCH FORWARD " + std::to_string(kPageRows) + " FROM " + name_, {});
        pageRow_ = 0;
        if (!described_) describe(page_.get());
        const int n = PQntuples(page_.get());
        consumed_ += n;
        if (n < kPageRows) {
            exhausted_ = true;
            closeOnServer();
        }
        return n;
    }

    int closeOnServer()
    {
        onServer_ = false;
        conn_->run("CLOSE " + name_, {});
        return 0;
    }

    void describe(const PGresult* r)
    {
        const int n = PQnfields(r);
        columns_.clear();
        types_.clear();
        for (int c = 0; c < n; ++c) {
            columns_.push_back(describeColumn(r, c));
            types_.push_back(PQftype(r, c));
        }
        described_ = true;
    }

    PgConnection* conn_;
    std::string name_, sql_;
    std::vector<Value> params_;   // kept to declare the cursor again
    bool untrusted_ = false;
    std::chrono::milliseconds timeLimit_{0};
    std::vector<ColumnInfo> columns_;
    std::vector<Oid> types_;
    bool described_ = false;
    bool textForUnknown_ = false;
    Result page_;
    int pageRow_ = 0;
    std::int64_t consumed_ = 0;   // rows the server cursor has handed out
    bool onServer_ = false;
    bool exhausted_ = false;
};

std::unique_ptr<Cursor> openCursor(PgConnection* c, std::string name, std::string sql, std::vector<Value> params,
                                   const QueryOptions& options)
{
    auto cursor = std::make_unique<PgCursor>(c, std::move(name), std::move(sql), std::move(params), options);
    cursor->open();
    return cursor;
}

void detachCursor(PgCursor* c) { c->detach(); }

} // namespace db::pg
