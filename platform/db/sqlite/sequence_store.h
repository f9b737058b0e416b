#pragma once
// Sequences live in a file of their own next to the database ("<database>.seq"). A value
// drawn from a sequence must never be handed out again, also when the transaction that drew
// it rolls back, and also to another process: each draw is its own short write transaction
// on that file, through a connection of its own, so the main database's transaction never
// takes it back.

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace db::sqlite {

class SequenceStore {
public:
    SequenceStore(const std::string& databasePath, int busyTimeoutMs);
    ~SequenceStore();
    SequenceStore(const SequenceStore&) = delete;
    SequenceStore& operator=(const SequenceStore&) = delete;

    int busyTimeout() const { return busyTimeoutMs_; }
    static std::string pathFor(const std::string& databasePath) { return databasePath + ".seq"; }
    // "app.sq_x" and "APP__SQ_X" name the same sequence "APP.SQ_X".
    static std::string canonicalName(const std::string& name);

    // The database is open for reading only. Nothing drawn could ever be stored there, so the
    // file is only read: values go on from where it stands, for this session alone; defining
    // or advancing a sequence is refused as a write.
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }

    // Creates the file if needed; the store is then usable.
    void create();
    // Throws DatabaseError (NoSuchObject) for a sequence that does not exist.
    std::int64_t next(const std::string& name);
    // Defines a sequence unless it exists; the first value drawn is `start`.
    void define(const std::string& name, std::int64_t start, std::int64_t increment = 1);
    // Makes sure that no value up to `value` is drawn any more.
    void advancePast(const std::string& name, std::int64_t value);

private:
    sqlite3* handle(bool create);
    void run(const char* sql);
    void exclusive(const std::function<void()>& work);

    std::string path_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> readOnlyDrawn_; // last value, increment
};

} // namespace db::sqlite
