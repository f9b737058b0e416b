#include "postgres/pg_cursor.h"

#include "postgres/pg_calls.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_values.h"
#include "text_case.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

namespace db::pg {

namespace {

// Rows per round trip of a cursor: the page a list shows first, and no more.
constexpr int kPageRows = 64;

// Rows per round trip while a reader streams (see PgCursor).
constexpr int kStreamBatch = 4096;

// A reader that announces more rows than this in one go is streamed.
constexpr std::int64_t kStreamFrom = std::int64_t{4} * kStreamBatch;

// The savepoint an untrusted statement runs under inside a transaction.
constexpr const char* kUntrustedSavepoint = "db$untrusted";

// The savepoint a stream runs under inside the caller's transaction.
constexpr const char* kStreamSavepoint = "db$stream";

using text::istartsWith;

// Whether a cursor can be declared for the statement: a query, not a command that returns
// rows (INSERT ... RETURNING).
bool isQuery(std::string_view sql)
{
    std::size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n' || sql[i] == '('))
        ++i;
    const std::string_view rest = sql.substr(i);
    for (std::string_view word : {"SELECT", "WITH", "VALUES", "TABLE"}) {
        if (istartsWith(rest, word)
            && (rest.size() == word.size() || !(std::isalnum(static_cast<unsigned char>(rest[word.size()])) || rest[word.size()] == '_')))
            return true;
    }
    return false;
}

// Whether the statement locks the rows it reads (FOR UPDATE, FOR SHARE, ...). Such a statement
// is read whole: a limit around it would lock only the first page. A word in a literal that
// looks like it only costs reading at once.
bool locksRows(const std::string& sql)
{
    const std::string u = text::upper(sql);
    for (const char* w : {"FOR UPDATE", "FOR SHARE", "FOR NO KEY UPDATE", "FOR KEY SHARE"}) {
        std::size_t at = 0;
        while ((at = u.find(w, at)) != std::string::npos) {
            const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(u[at - 1])) || u[at - 1] == '_');
            const std::size_t end = at + std::strlen(w);
            const bool after = end >= u.size() || !(std::isalnum(static_cast<unsigned char>(u[end])) || u[end] == '_');
            if (before && after) return true;
            at = end;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- cursor

// A list never makes the server build its whole result before showing the first page, and
// an open list holds nothing on the server while the clerk looks at it.
//
// Pages are read by asking again: the statement wrapped in LIMIT and OFFSET, read at once.
// The first page costs what the server's cheapest plan for it costs (a top-N sort for an
// ORDER BY, a scan that stops after the page otherwise); each further read asks for as many
// rows as were read so far, so scrolling to row n costs some 2n rows in log n round trips.
// Between two reads nothing is open on the server, so commits and rollbacks of the edit
// screens cost what they cost with no list open, and a rollback cannot take the list away.
// A read sees the rows as they are when it runs (another clerk's committed change shows in
// the next page, as it would in a list opened then).
//
// A reader that announces many rows at once (every row, for a report or a count) is streamed
// instead: one cursor in a transaction of its own (a savepoint inside the caller's), fetched
// in large batches while the reader reads, closed when it has what it wanted or when any
// other statement needs the connection. Reading on afterwards asks again from where it was.
//
// A statement that locks rows (SELECT ... FOR UPDATE), or one that is no query, is read at
// once. An untrusted statement reads in a read-only transaction (a read-only savepoint inside
// the caller's) with the session's settings put back afterwards, and can be abandoned at its
// time limit or by the user.
class PgCursor final : public Cursor {
public:
    PgCursor(PgConnection* c, std::string name, std::string sql, std::vector<Value> params,
             const QueryOptions& options = {})
        : conn_(c), name_(std::move(name)), sql_(std::move(sql)), params_(std::move(params)),
          untrusted_(options.untrusted), timeLimit_(options.timeLimit),
          firstRows_(options.firstRows > 0 ? std::min(options.firstRows, 1 << 20) : kPageRows)
    {
        conn_->cursors_.insert(this);
    }

    ~PgCursor() override
    {
        if (!conn_) return;
        conn_->cursors_.erase(this);
        if (streaming_) {
            try {
                endStream();
            } catch (...) {
                // A lost connection: nothing left to close.
            }
        }
    }

    void open()
    {
        if (!isQuery(sql_) || locksRows(sql_)) {
            page_ = read(sql_);
            describe(page_.get());
            exhausted_ = true;
            return;
        }
        if (const auto end = endOfOrderBy(sql_)) breakTies(*end);
        readChunk(firstRows_);
    }

    const std::vector<ColumnInfo>& columns() const override { return columns_; }

    void willRead(std::int64_t rows) override { wanted_ = std::max(wanted_, rows); }

    bool fetch(std::vector<Value>& row) override
    {
        if (!nextRow()) return false;
        const int n = static_cast<int>(columns_.size());
        row.resize(columns_.size());
        for (int c = 0; c < n; ++c)
            row[static_cast<std::size_t>(c)] = readValue(page_.get(), pageRow_, c, types_[static_cast<std::size_t>(c)]);
        ++pageRow_;
        if (wanted_ > 0) --wanted_;
        return true;
    }

    bool fetchPacked(std::string& packed) override
    {
        if (!nextRow()) return false;
        packed.clear();
        const int n = static_cast<int>(columns_.size());
        for (int c = 0; c < n; ++c) packValue(packed, page_.get(), pageRow_, c, types_[static_cast<std::size_t>(c)]);
        ++pageRow_;
        if (wanted_ > 0) --wanted_;
        return true;
    }

    // Makes sure page_ holds the next row (at pageRow_); false at the end.
    bool nextRow()
    {
        while (!page_ || pageRow_ >= PQntuples(page_.get())) {
            if (page_ && PQntuples(page_.get()) > 0) previous_ = std::move(page_);
            page_.reset();
            pageRow_ = 0;
            if (streaming_ && wanted_ <= 0) endStream();
            if (exhausted_ || !conn_) return false;
            if (streaming_)
                readBatch();
            else if (wanted_ >= kStreamFrom)
                startStream();
            else
                readChunk(static_cast<int>(std::clamp<std::int64_t>(received_, kPageRows, 1 << 20)));
        }
        return true;
    }

    void detach()
    {
        conn_ = nullptr;
        streaming_ = false;
    }

    // Another statement needs the connection: the stream ends here, and reading on asks again.
    void suspend() { endStream(); }

private:
    // While the cursor runs its own statements the connection does not suspend it.
    struct Working {
        explicit Working(PgConnection* c) : c_(c), was_(c->cursorWork_) { c_->cursorWork_ = true; }
        ~Working() { c_->cursorWork_ = was_; }
        PgConnection* c_;
        bool was_;
    };

    // Runs a reading statement of this cursor (a page, or the whole statement) with its
    // parameters, as trusted or untrusted.
    Result read(const std::string& sql)
    {
        Working working(conn_);
        auto once = [&] {
            if (untrusted_) return readUntrusted(sql);
            return conn_->atomically([&] {
                // Under the hourglass the clerk may give up on the read; the undo of the
                // statement's savepoint runs after the watch, so it cannot be abandoned too.
                std::optional<Watching> watching;
                if (CancelWatch::watching()) watching.emplace(conn_, std::chrono::milliseconds(0));
                return conn_->run(sql, params_, textForUnknown_);
            });
        };
        try {
            return once();
        } catch (const DatabaseError& e) {
            if (e.engineCode() != kIndeterminateType || textForUnknown_) throw;
            textForUnknown_ = true;
            return once();
        }
    }

    // Pages are asked for one by one, and the server orders rows that tie on the sort keys
    // as it likes, differently for different limits: a page could repeat a row of the last
    // one and never show another. Every column the server can order by is added to the
    // statement's own ORDER BY, after its keys, so that only rows alike in every column tie.
    // The columns are learned from the statement under LIMIT 0, which the server answers
    // without running it.
    void breakTies(std::size_t end)
    {
        const Result shape = read("SELECT * FROM (" + sql_ + "\n) db_page LIMIT 0");
        describe(shape.get());
        std::string keys;
        for (int c = 0; c < PQnfields(shape.get()); ++c)
            if (orderable(PQftype(shape.get(), c))) keys += ", " + std::to_string(c + 1);
        // On a line of its own: the clause may end in a line comment.
        if (!keys.empty()) sql_.insert(end, "\n" + keys + "\n");
    }

    static bool orderable(Oid type)
    {
        switch (type) {
        case 16: case 17: case 18: case 19: case 20: case 21: case 23: case 25: case 26: // bool .. oid
        case 700: case 701: case 1042: case 1043: case 1082: case 1083: case 1114: case 1184: case 1186:
        case 1700: case 2950:
            return true;
        default:
            return false;
        }
    }

    // Rows read again before the point where the last read stopped, to find that point again.
    int lookBack() const
    {
        return previous_ ? static_cast<int>(std::min<std::int64_t>({received_, kPageRows, PQntuples(previous_.get())})) : 0;
    }

    void readChunk(int rows)
    {
        const int back = lookBack();
        const std::int64_t offset = received_ - back;
        const int asked = rows + 2 * back;
        // The line end ends a line comment the statement may finish with.
        std::string sql = "SELECT * FROM (" + sql_ + "\n) db_page LIMIT " + std::to_string(asked);
        if (offset > 0) sql += " OFFSET " + std::to_string(offset);
        page_ = read(sql);
        if (!described_) describe(page_.get());
        const int n = PQntuples(page_.get());
        received_ = offset + n;
        exhausted_ = n < asked;
        pageRow_ = resumePoint(page_.get(), back);
    }

    // Where to go on in a page read again from `back` rows before the point where the last
    // read stopped. Rows before that point may have come or gone since (the clerk deleted one
    // on the first page, another clerk inserted some), which moves everything after them: the
    // last rows handed out are looked for, nearest the expected place first, and the rows
    // after them follow. When none of them is there any more, the count decides.
    int resumePoint(const PGresult* fresh, int back) const
    {
        if (back == 0) return 0;
        const int n = PQntuples(fresh);
        const int last = PQntuples(previous_.get()) - 1;
        for (int k = 0; k < std::min(back, 8); ++k) {
            // previous_ row (last - k) was handed out; expected at fresh row (back - 1 - k).
            const int expected = back - 1 - k;
            for (int d = 0; d <= back + kPageRows; ++d) {
                for (int j : {expected - d, expected + d}) {
                    if (j < 0 || j >= n) continue;
                    if (sameRow(fresh, j, previous_.get(), last - k)) return j + 1 + k;
                }
            }
        }
        return back;
    }

    static bool sameRow(const PGresult* a, int ra, const PGresult* b, int rb)
    {
        const int cols = PQnfields(a);
        if (cols != PQnfields(b)) return false;
        for (int c = 0; c < cols; ++c) {
            const bool nullA = PQgetisnull(a, ra, c), nullB = PQgetisnull(b, rb, c);
            if (nullA != nullB) return false;
            if (nullA) continue;
            const int len = PQgetlength(a, ra, c);
            if (len != PQgetlength(b, rb, c) || std::memcmp(PQgetvalue(a, ra, c), PQgetvalue(b, rb, c), len) != 0)
                return false;
        }
        return true;
    }

    // The watch that lets an untrusted statement be abandoned, for as long as it lives.
    struct Watching {
        Watching(PgConnection* c, std::chrono::milliseconds limit) : c_(c), outer_(c->watch_)
        {
            w_.hasDeadline = limit.count() > 0;
            w_.deadline = std::chrono::steady_clock::now() + limit;
            c_->watch_ = &w_;
        }
        ~Watching() { c_->watch_ = outer_; }
        PgConnection* c_;
        PgConnection::Watch* outer_;
        PgConnection::Watch w_;
    };

    // The time limit again, kept by the server itself: the client's cancel needs a client
    // that is alive and a server that listens, and a dead client or a lost cancel must not
    // leave the statement running. A little later than the client's, which says more. Local
    // to the read's transaction (or undone with the settings after a savepoint), so a
    // pooler in transaction mode sees nothing of it. Empty without a limit.
    std::string serverTimeLimit() const
    {
        if (timeLimit_.count() <= 0) return {};
        return "; SET LOCAL statement_timeout = " + std::to_string(timeLimit_.count() + 250);
    }

    Result readUntrusted(const std::string& sql)
    {
        Watching watching(conn_, timeLimit_);
        // A read-only transaction of its own, or a read-only savepoint inside the caller's.
        const char* savepoint = PQtransactionStatus(conn_->conn_) == PQTRANS_IDLE ? nullptr : kUntrustedSavepoint;
        PgConnection::Settings before;
        // Nothing of the read stays: its own transaction has nothing to commit, and going back
        // to the savepoint takes the read-only setting with it. Started inside the guarded
        // scope, so that a start that failed half way is undone too; the undo runs outside the
        // watch, and the settings are put back after it.
        AtomicUnit read({}, [&] { conn_->endOwnUnit(savepoint, savepoint == nullptr); },
                        [&] {
                            conn_->watch_ = watching.outer_;
                            conn_->abandonOwnUnit(savepoint);
                            if (!before.empty()) conn_->restoreSettings(before);
                        });
        if (!savepoint) {
            conn_->command("BEGIN READ ONLY");
            before = conn_->readSettings();
            if (timeLimit_.count() > 0) conn_->command(serverTimeLimit().substr(2));
        } else {
            before = conn_->readSettings();
            conn_->command(std::string("SAVEPOINT ") + kUntrustedSavepoint + "; SET LOCAL transaction_read_only = on"
                           + serverTimeLimit());
        }
        Result r = conn_->run(sql, params_, textForUnknown_);
        read.finish();
        conn_->watch_ = watching.outer_;
        conn_->restoreSettings(before);
        return r;
    }

    // The transaction or savepoint a stream runs under (null: a transaction of its own).
    const char* streamSavepoint() const { return streamOwnsTransaction_ ? nullptr : kStreamSavepoint; }

    // A step of the stream: when it fails, whatever the stream had open is undone.
    AtomicUnit streamStep()
    {
        return AtomicUnit({}, {}, [this] { abandonStream(); });
    }

    void startStream()
    {
        Working working(conn_);
        streamOwnsTransaction_ = PQtransactionStatus(conn_->conn_) == PQTRANS_IDLE;
        AtomicUnit step = streamStep();
        if (untrusted_) {
            watching_ = std::make_unique<Watching>(conn_, timeLimit_);
            if (streamOwnsTransaction_) conn_->command("BEGIN READ ONLY");
            settingsBefore_ = conn_->readSettings();
            if (!streamOwnsTransaction_)
                conn_->command(std::string("SAVEPOINT ") + kStreamSavepoint + "; SET LOCAL transaction_read_only = on"
                               + serverTimeLimit());
            else if (timeLimit_.count() > 0)
                conn_->command(serverTimeLimit().substr(2));
        } else {
            conn_->command(streamOwnsTransaction_ ? std::string("BEGIN") : std::string("SAVEPOINT ") + kStreamSavepoint);
        }
        streaming_ = true;
        conn_->streaming_ = this;
        conn_->run("DECLARE " + name_ + " NO SCROLL CURSOR FOR " + sql_, params_, textForUnknown_);
        streamBack_ = lookBack();
        received_ -= streamBack_;
        if (received_ > 0) conn_->run("MOVE FORWARD " + std::to_string(received_) + " IN " + name_, {});
        step.finish();
        readBatch();
    }

    void readBatch()
    {
        Working working(conn_);
        AtomicUnit step = streamStep();
        {
            // As a page's read: the clerk may give up on it under the hourglass (an untrusted
            // stream is watched for its whole life).
            std::optional<Watching> watching;
            if (!untrusted_ && CancelWatch::watching()) watching.emplace(conn_, std::chrono::milliseconds(0));
            try {
                page_ = conn_->run("FETCH FORWARD " + std::to_string(kStreamBatch) + " FROM " + name_, {});
            } catch (...) {
                // The rows read again to find the place never came: reading on starts from
                // the rows handed out, as before the stream.
                received_ += streamBack_;
                streamBack_ = 0;
                throw;
            }
        }
        step.finish();
        if (!described_) describe(page_.get());
        const int n = PQntuples(page_.get());
        received_ += n;
        pageRow_ = streamBack_ > 0 ? resumePoint(page_.get(), streamBack_) : 0;
        streamBack_ = 0;
        if (n < kStreamBatch) {
            exhausted_ = true;
            endStream();
        }
    }

    void endStream()
    {
        if (!streaming_ || !conn_) return;
        Working working(conn_);
        streaming_ = false;
        if (conn_->streaming_ == this) conn_->streaming_ = nullptr;
        AtomicUnit step = streamStep();
        conn_->run("CLOSE " + name_, {});
        // An untrusted stream keeps nothing (see readUntrusted).
        conn_->endOwnUnit(streamSavepoint(), !untrusted_);
        step.finish();
        finishUntrusted();
    }

    // After a failure while streaming: whatever the stream had open is undone, and the
    // settings an untrusted stream found are put back.
    void abandonStream()
    {
        streaming_ = false;
        if (conn_->streaming_ == this) conn_->streaming_ = nullptr;
        conn_->abandonOwnUnit(streamSavepoint());
        finishUntrusted();
    }

    void finishUntrusted()
    {
        if (!untrusted_) return;
        watching_.reset();
        const auto before = std::move(settingsBefore_);
        settingsBefore_.clear();
        if (!before.empty()) conn_->restoreSettings(before);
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
    std::vector<Value> params_;   // kept to ask again
    bool untrusted_ = false;
    std::chrono::milliseconds timeLimit_{0};
    int firstRows_;
    std::vector<ColumnInfo> columns_;
    std::vector<Oid> types_;
    bool described_ = false;
    bool textForUnknown_ = false;
    Result page_;
    Result previous_;             // the last page handed out whole, to find its end again
    int streamBack_ = 0;          // rows the stream reads again before where the last read stopped
    int pageRow_ = 0;
    std::int64_t received_ = 0;   // rows the server has handed over
    std::int64_t wanted_ = 0;     // rows the reader said it is about to read
    bool exhausted_ = false;
    bool streaming_ = false;
    bool streamOwnsTransaction_ = false;
    std::unique_ptr<Watching> watching_;
    PgConnection::Settings settingsBefore_;
};

std::unique_ptr<Cursor> openCursor(PgConnection* c, std::string name, std::string sql, std::vector<Value> params,
                                   const QueryOptions& options)
{
    auto cursor = std::make_unique<PgCursor>(c, std::move(name), std::move(sql), std::move(params), options);
    cursor->open();
    return cursor;
}

void detachCursor(PgCursor* c) { c->detach(); }

void suspendCursor(PgCursor* c) { c->suspend(); }

} // namespace db::pg
