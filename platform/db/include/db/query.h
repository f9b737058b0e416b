#pragma once
// A query over the database component: an Oracle statement kept as a list of lines, its
// parameters, typed fields and a lazily read set of rows that can be browsed and edited.
// Edits are cached per row (operation, values before, values after) and written through an
// update object's insert, modify and delete statements when the cache is applied.

#include "db/database.h"
#include "db/export.h"
#include "db/value.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace db {

class Query;
class RowStore;

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

class DB_EXPORT Param {
public:
    Param(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    FieldType dataType() const { return dataType_; }
    void setDataType(FieldType t) { dataType_ = t; }
    const Value& value() const { return value_; }
    // Also gives the parameter a data type from the value when it has none yet.
    void setValue(const Value& v);
    void clear() { value_ = Value(); }
    bool isNull() const { return value_.isNull(); }
    std::string asString() const { return value_.asString(); }

private:
    std::string name_;
    FieldType dataType_ = FieldType::Unknown;
    Value value_;
};

class DB_EXPORT Field {
public:
    const std::string& fieldName() const { return info_.name; }
    FieldType dataType() const { return info_.type; }
    int size() const { return info_.size; }
    int index() const { return index_; }
    bool isBlob() const { return isBlobType(info_.type); }
    Query& dataSet() const { return *q_; }

    // The current record's value (the edit buffer while editing or inserting).
    const Value& value() const;
    // The value before the current edit; for a record already changed in the cache, the
    // value the database had.
    Value oldValue() const;
    bool isNull() const;
    std::string asString() const { return value().asString(); }
    std::int64_t asInteger(std::int64_t def = 0) const { return value().asInt(def); }
    double asFloat(double def = 0) const { return value().asFloat(def); }
    double asDateTime() const { return value().asDateTime(); }

    // Only in edit or insert state. Runs the field-change notification.
    void setValue(const Value& v);
    void clear() { setValue(Value()); }

    // Blob fields: set once the current record's value was written through setValue.
    bool blobModified() const;

private:
    friend class Query;
    Field(Query* q, ColumnInfo info, int index) : q_(q), info_(std::move(info)), index_(index) {}
    Query* q_;
    ColumnInfo info_;
    int index_;
};

// The statements a cached-update query is written with. Parameters named like a field take
// the new value; "OLD_" followed by a field name takes the value before the change.
class DB_EXPORT UpdateSql {
public:
    std::vector<std::string> insertSql, modifySql, deleteSql;
    static std::string joinLines(const std::vector<std::string>& lines); // each line + CR LF
    static std::vector<std::string> splitLines(const std::string& text);
};

enum class DataEvent {
    Opened, Closed, StateChanged, Scrolled, FieldChanged, RecordChanged,
    RowInserted, RowRemoved, RowsFetched,
    Destroyed, // the query is going away: observers must drop it
};

// Data-aware controls and grid models listen here. `row` is the affected row where it
// applies (RowInserted, RowRemoved, RowsFetched: first new row), else -1.
class DB_EXPORT DataSetObserver {
public:
    virtual ~DataSetObserver();
    virtual void dataSetEvent(Query& q, DataEvent ev, int row) = 0;
};

class DB_EXPORT Query {
public:
    using Handler = std::function<void(Query&)>;

    explicit Query(std::string databaseName = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    std::string name; // component name, for messages

    // --- database
    void setDatabaseName(const std::string& alias);
    const std::string& databaseName() const { return databaseName_; }
    Database& database() const; // throws if the alias names no database

    // --- statement. Changing it closes the query; parameters are parsed again and keep the
    // data type and value of a parameter with the same name.
    const std::vector<std::string>& sql() const { return sql_; }
    void setSql(std::vector<std::string> lines);
    void setSqlText(const std::string& text);   // split at line ends
    std::string sqlText() const;                 // every line followed by CR LF
    void clearSql() { setSql({}); }
    void addSql(const std::string& line);

    // --- parameters
    int paramCount() const { return static_cast<int>(params_.size()); }
    Param& param(int i);
    Param& paramByName(const std::string& name); // throws when absent
    Param* findParam(const std::string& name);

    // --- open, close, execute
    void open();
    // Opens another statement in place of this one (a filter or a sort rewriting it): the
    // statement is set as setSql sets it, `setUp` may then give parameters and options their
    // values, and the query opens. Until the new statement has its first page the query
    // shows the old one, rows, position and cached updates included; when opening fails or
    // is cancelled it is left exactly as it was and the error is rethrown. beforeOpen runs
    // before the new statement does, the old rows still in place; the close events of the old
    // statement follow only once the new one has its first page. An inactive or editing query
    // is simply set and opened.
    void reopenAs(std::vector<std::string> lines, const std::function<void(Query&)>& setUp = {});
    void close();
    void execSql();                 // runs a statement or block that returns no rows
    bool active() const { return state_ != DataSetState::Inactive; }
    DataSetState state() const { return state_; }
    std::int64_t rowsAffected() const { return rowsAffected_; }

    // Rows read per page from the engine (at open and on each further read).
    int pageSize = 64;

    // The statement holds text a user typed (a filter criterion, an extra condition, a sort
    // list): the engine runs it as an untrusted statement (db/connection.h), within the
    // database's time limit for such statements.
    bool userText = false;

    // --- fields
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& field(int i);
    Field& fieldByName(const std::string& name); // without regard to case; throws if absent
    Field* findField(const std::string& name);

    // --- navigation (rows are read as the cursor moves)
    void first();
    void next();
    void prior();
    void last();                    // reads every row
    bool moveTo(int row);           // 0-based; reads up to that row; false if there is none
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int recNo() const { return current_; } // 0-based, -1 when empty
    bool isEmpty();
    // Rows read so far and whether the engine has more.
    int fetchedCount() const { return static_cast<int>(rows_.size()); }
    bool allFetched() const { return !cursor_; }
    int fetchMore(int count);       // returns how many rows arrived
    void fetchAll();
    int recordCount();              // reads every row; not for the user-interface path
    Value valueAt(int row, int field); // reads up to that row
    // Memory held for the rows read so far (row index and packed values), for the benchmarks.
    std::size_t bytesHeld() const;

    // --- editing
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    UpdateStatus updateStatus() const;

    // --- cached updates
    bool cachedUpdates = false;
    UpdateSql* updateObject = nullptr;
    bool updatesPending() const;
    // Writes every cached change with the update object's statements, inside a savepoint:
    // either all changes reach the database or none does; the cache is kept either way.
    // A modify or delete writes only over the row as this query read it: if another session
    // changed or deleted it since, the apply fails with RecordChanged.
    void applyUpdates();
    // Forgets the cached operations; the rows keep their current values.
    void commitUpdates();
    // Throws the cached changes away and puts back the values the rows had.
    void cancelUpdates();

    // --- events
    Handler beforeOpen, afterOpen, beforeClose, afterClose;
    Handler beforeInsert, afterInsert, beforeEdit, afterEdit;
    Handler beforePost, afterPost, beforeCancel, afterCancel;
    Handler beforeDelete, afterDelete, beforeScroll, afterScroll;
    std::function<void(Field&)> onFieldChange;

    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);

private:
    friend class Field;
    friend class Database;
    // Rows as read are packed into a few large blocks (see row_store.h): a list over a big
    // table must not cost many times its data. A row that is edited gets its values unpacked
    // into a change record, which also keeps what the database had.
    struct RowChange {
        std::vector<Value> values;
        std::vector<Value> original; // as read from the database; empty for inserted rows
        UpdateStatus status = UpdateStatus::Unmodified;
        std::vector<bool> blobModified;
        int deletedAt = -1; // a cached delete: where the row stood
    };
    struct Row {
        std::uint32_t block = 0, offset = 0, size = 0;
        std::unique_ptr<RowChange> change;
    };
    std::vector<Value> rowValues(const Row& r) const;
    // The current packed row, unpacked once for all its fields.
    const std::vector<Value>& currentValues() const;
    mutable std::vector<Value> rowCache_;
    mutable const RowStore* cacheStore_ = nullptr;
    mutable std::uint32_t cacheBlock_ = 0, cacheOffset_ = 0;
    Value cell(const Row& r, int field) const;
    RowChange& changeOf(Row& r);

    struct Opening;
    Opening startOpen();
    void finishOpen(Opening&& o);
    void parseParams();
    void notify(DataEvent ev, int row = -1);
    void setState(DataSetState s);
    bool fetchRows(int count);
    void appendRow(const std::string& packed); // a row as read, into the store
    void ensureRow(int row);
    void checkBrowse(const char* op);
    void scrolled(int newCurrent);
    void insertRowAt(int pos);
    void runStatement(const std::string& oracleText, const std::vector<Value>* rowValues,
                      const std::vector<Value>* oldValues, bool isOpen);
    std::vector<Value> bindValues(const std::vector<std::string>& names,
                                  const std::vector<Value>* rowValues,
                                  const std::vector<Value>* oldValues) const;
    void applyRow(Connection& c, const RowChange& r);
    void checkRowUnchanged(Connection& c, const std::string& statement, const std::vector<Value>& values,
                           const std::vector<Value>& oldValues);
    void internalClose(bool byDatabase);

    std::string databaseName_;
    Database* registeredWith_ = nullptr;
    std::vector<std::string> sql_;
    std::vector<Param> params_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Row> rows_;
    std::unique_ptr<RowStore> store_;
    std::vector<RowChange> deleted_; // cached deletes waiting for apply
    std::unique_ptr<Cursor> cursor_;
    std::string packed_;             // one row as read, before it goes into the store
    RowChange editBuffer_;
    int editRow_ = -1;               // row index being edited / inserted
    bool insertedNew_ = false;
    DataSetState state_ = DataSetState::Inactive;
    int current_ = -1;
    bool eof_ = true, bof_ = true;
    std::int64_t rowsAffected_ = 0;
    std::vector<DataSetObserver*> observers_;
};

} // namespace db
