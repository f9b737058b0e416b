#include "sqlite/sequence_store.h"

#include "db/transaction.h"
#include "sqlite/sqlite_error.h"
#include "text_case.h"

#include <memory>

namespace db::sqlite {

namespace {
constexpr const char* kTable =
    "CREATE TABLE IF NOT EXISTS SEQUENCES ("
    " NAME TEXT NOT NULL PRIMARY KEY,"
    " LAST_VALUE INTEGER NOT NULL,"
    " INCREMENT_BY INTEGER NOT NULL DEFAULT 1 CHECK (INCREMENT_BY <> 0))";

struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;
} // namespace

SequenceStore::SequenceStore(const std::string& databasePath, int busyTimeoutMs)
    : path_(pathFor(databasePath)), busyTimeoutMs_(busyTimeoutMs)
{
}

SequenceStore::~SequenceStore()
{
    if (db_) sqlite3_close_v2(db_);
}

std::string SequenceStore::canonicalName(const std::string& name)
{
    std::string s;
    std::size_t b = name.find_first_not_of(" \t\r\n");
    std::size_t e = name.find_last_not_of(" \t\r\n");
    if (b != std::string::npos) s = name.substr(b, e - b + 1);
    s = text::upper(s);
    if (s.find('.') == std::string::npos) {
        const auto pos = s.find("__");
        if (pos != std::string::npos) s.replace(pos, 2, ".");
    }
    return s;
}

sqlite3* SequenceStore::handle(bool create)
{
    if (db_) return db_;
    if (readOnly_) throwError(SQLITE_READONLY, "attempt to write a readonly database (sequence file " + path_ + ")", {});
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path_.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        if (!create && (rc & 0xff) == SQLITE_CANTOPEN)
            throw DatabaseError(ErrorCategory::NoSuchObject,
                                "The sequence file " + path_ + " does not exist (no sequences defined)",
                                std::to_string(kNoSuchObjectCode));
        throwError(rc, "Cannot open the sequence file " + path_ + ": " + msg, {});
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs_);
    db_ = db;
    run("PRAGMA journal_mode=WAL");
    if (create) run(kTable);
    return db_;
}

void SequenceStore::run(const char* sql)
{
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throwError(db_, sqlite3_extended_errcode(db_), sql);
}

void SequenceStore::exclusive(const std::function<void()>& work)
{
    AtomicUnit draw([this] { run("BEGIN IMMEDIATE"); }, [this] { run("COMMIT"); }, [this] { run("ROLLBACK"); });
    work();
    draw.finish();
}

void SequenceStore::create() { handle(true); run(kTable); }

std::int64_t SequenceStore::next(const std::string& rawName)
{
    const std::string name = canonicalName(rawName);
    if (readOnly_) {
        auto it = readOnlyDrawn_.find(name);
        if (it == readOnlyDrawn_.end()) {
            sqlite3* raw = nullptr;
            const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
            std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close_v2);
            if (rc != SQLITE_OK)
                throw DatabaseError(ErrorCategory::NoSuchObject, "The sequence file " + path_ + " cannot be read",
                                    std::to_string(kNoSuchObjectCode));
            static const char* sql = "SELECT LAST_VALUE, INCREMENT_BY FROM SEQUENCES WHERE NAME = ?";
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) != SQLITE_OK) throwError(raw, sqlite3_extended_errcode(raw), sql);
            Stmt owned(st);
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) != SQLITE_ROW)
                throw DatabaseError(ErrorCategory::NoSuchObject, "ORA-02289: sequence does not exist: " + name,
                                    std::to_string(kNoSuchObjectCode));
            it = readOnlyDrawn_.emplace(name, std::make_pair(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1))).first;
        }
        return it->second.first += it->second.second;
    }
    sqlite3* db = handle(false);
    static const char* sql =
        "UPDATE SEQUENCES SET LAST_VALUE = LAST_VALUE + INCREMENT_BY WHERE NAME = ? RETURNING LAST_VALUE";
    std::int64_t value = 0;
    bool found = false;
    exclusive([&] {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        Stmt st(raw);
        if (rc != SQLITE_OK) throwError(db, rc, sql);
        sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW) {
            found = true;
            value = sqlite3_column_int64(raw, 0);
            rc = sqlite3_step(raw);
        }
        if (rc != SQLITE_DONE) throwError(db, rc, sql);
    });
    if (!found)
        throw DatabaseError(ErrorCategory::NoSuchObject, "ORA-02289: sequence does not exist: " + name,
                            std::to_string(kNoSuchObjectCode));
    return value;
}

void SequenceStore::define(const std::string& rawName, std::int64_t start, std::int64_t increment)
{
    const std::string name = canonicalName(rawName);
    sqlite3* db = handle(true);
    static const char* sql =
        "INSERT INTO SEQUENCES (NAME, LAST_VALUE, INCREMENT_BY) VALUES (?, ?, ?) ON CONFLICT (NAME) DO NOTHING";
    exclusive([&] {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        Stmt st(raw);
        if (rc != SQLITE_OK) throwError(db, rc, sql);
        sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(raw, 2, start - increment);
        sqlite3_bind_int64(raw, 3, increment);
        rc = sqlite3_step(raw);
        if (rc != SQLITE_DONE) throwError(db, rc, sql);
    });
}

void SequenceStore::advancePast(const std::string& rawName, std::int64_t value)
{
    const std::string name = canonicalName(rawName);
    sqlite3* db = handle(false);
    static const char* sql =
        "UPDATE SEQUENCES SET LAST_VALUE = max(LAST_VALUE, ?) WHERE NAME = ? AND INCREMENT_BY > 0";
    exclusive([&] {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
        Stmt st(raw);
        if (rc != SQLITE_OK) throwError(db, rc, sql);
        sqlite3_bind_int64(raw, 1, value);
        sqlite3_bind_text(raw, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(raw);
        if (rc != SQLITE_DONE) throwError(db, rc, sql);
    });
}

} // namespace db::sqlite
