#include "db/query.h"
#include "db/backend.h"
#include "db/dialect.h"
#include "db/transaction.h"
#include "row_check.h"
#include "row_store.h"
#include "text_case.h"
#include "text_util.h"

#include <limits>
#include <algorithm>

namespace db {

using text::iequals;

namespace {
const char* kRecordChanged = "O registro foi alterado ou excluído por outro usuário.";

// A parameter keeps the data type it was given; a value of another kind is converted to it,
// as the statement would otherwise compare, say, a number with a text.
Value coerce(const Value& v, FieldType t)
{
    if (v.isNull()) return v;
    if (isNumericType(t)) {
        if (v.kind() == Value::Kind::Text) {
            std::int64_t i;
            if ((t == FieldType::Integer || t == FieldType::Smallint || t == FieldType::LargeInt
                 || t == FieldType::Word || t == FieldType::AutoInc)
                && Value::parseInt(v.asString(), i))
                return Value(i);
            double d;
            if (Value::parseFloat(v.asString(), d)) return Value(d);
        }
        if (v.kind() == Value::Kind::DateTime) return Value(v.asFloat());
        return v;
    }
    if (isTextType(t) && v.kind() != Value::Kind::Text && v.kind() != Value::Kind::Blob)
        return Value(v.asString());
    if (isDateTimeType(t) && v.kind() != Value::Kind::DateTime) return Value::dateTime(v.asDateTime());
    return v;
}

// Writes as one unit: under a savepoint inside the caller's transaction, or else in a
// transaction of its own. Not a bare savepoint there: the embedded engine's transaction takes
// the write lock when it begins, while a savepoint outside one takes it only at the first
// write, and a modify reads its row before it writes (Query::checkRowUnchanged); another
// connection could commit in between and the write would then fail as locked instead of
// telling the clerk what happened.
template <class Work>
void writeAsOneUnit(Connection& c, const std::string& savepoint, Work&& work)
{
    if (c.inTransaction()) {
        Savepoint unit(c, savepoint);
        work();
        unit.release();
    } else {
        Transaction unit(c);
        work();
        unit.commit();
    }
}
} // namespace

DataSetObserver::~DataSetObserver() = default;

// ---------------------------------------------------------------- Param, Field, UpdateSql

void Param::setValue(const Value& v)
{
    value_ = v;
    if (dataType_ != FieldType::Unknown || v.isNull()) return;
    switch (v.kind()) {
    case Value::Kind::Integer: dataType_ = FieldType::Integer; break;
    case Value::Kind::Float: dataType_ = FieldType::Float; break;
    case Value::Kind::Text: dataType_ = FieldType::String; break;
    case Value::Kind::DateTime: dataType_ = FieldType::DateTime; break;
    case Value::Kind::Blob: dataType_ = FieldType::Blob; break;
    case Value::Kind::Null: break;
    }
}

const Value& Field::value() const
{
    static const Value null;
    const Query& q = *q_;
    if ((q.state_ == DataSetState::Edit || q.state_ == DataSetState::Insert) && q.current_ == q.editRow_)
        return q.editBuffer_.values[static_cast<std::size_t>(index_)];
    if (q.current_ < 0 || q.current_ >= static_cast<int>(q.rows_.size())) return null;
    const auto& row = q.rows_[static_cast<std::size_t>(q.current_)];
    if (row.change) return row.change->values[static_cast<std::size_t>(index_)];
    return q.currentValues()[static_cast<std::size_t>(index_)];
}

bool Field::isNull() const { return value().isNull(); }

Value Field::oldValue() const
{
    const Query& q = *q_;
    if (q.current_ < 0 || q.current_ >= static_cast<int>(q.rows_.size())) return Value();
    const auto& row = q.rows_[static_cast<std::size_t>(q.current_)];
    if (!row.change) return q.cell(row, index_);
    if (row.change->status == UpdateStatus::Inserted) return Value();
    if (!row.change->original.empty()) return row.change->original[static_cast<std::size_t>(index_)];
    return row.change->values[static_cast<std::size_t>(index_)];
}

void Field::setValue(const Value& v)
{
    Query& q = *q_;
    if (q.state_ != DataSetState::Edit && q.state_ != DataSetState::Insert)
        usageError("Dataset " + q.name + " is not in edit or insert mode (field " + fieldName() + ")");
    q.editBuffer_.values[index_] = v;
    if (isBlob()) q.editBuffer_.blobModified[index_] = true;
    if (q.onFieldChange) q.onFieldChange(*this);
    q.notify(DataEvent::FieldChanged, index_);
}

bool Field::blobModified() const
{
    const Query& q = *q_;
    if ((q.state_ == DataSetState::Edit || q.state_ == DataSetState::Insert) && q.current_ == q.editRow_)
        return q.editBuffer_.blobModified[static_cast<std::size_t>(index_)];
    if (q.current_ < 0 || q.current_ >= static_cast<int>(q.rows_.size())) return false;
    const auto& row = q.rows_[static_cast<std::size_t>(q.current_)];
    return row.change && row.change->blobModified[static_cast<std::size_t>(index_)];
}

std::string UpdateSql::joinLines(const std::vector<std::string>& lines) { return detail::joinLinesCrLf(lines); }
std::vector<std::string> UpdateSql::splitLines(const std::string& text) { return detail::splitLines(text); }

// ---------------------------------------------------------------- Query: statement, params

Query::Query(std::string databaseName)
    : databaseName_(std::move(databaseName))
{
}

Query::~Query()
{
    // The row store is an incomplete type in the header; it is destroyed here.
    notify(DataEvent::Destroyed);
    if (registeredWith_) registeredWith_->unregisterDataSet(this);
}

void Query::setDatabaseName(const std::string& alias)
{
    close();
    databaseName_ = alias;
}

Database& Query::database() const
{
    Database* d = Database::findByName(databaseName_);
    if (!d) usageError("Database '" + databaseName_ + "' not found (query " + name + ")");
    return *d;
}

void Query::setSql(std::vector<std::string> lines)
{
    close();
    sql_ = std::move(lines);
    parseParams();
}

void Query::setSqlText(const std::string& text) { setSql(detail::splitLines(text)); }

std::string Query::sqlText() const { return detail::joinLinesCrLf(sql_); }

void Query::addSql(const std::string& line)
{
    auto lines = sql_;
    lines.push_back(line);
    setSql(std::move(lines));
}

void Query::parseParams()
{
    std::vector<Param> fresh;
    for (const auto& n : sql::parameterNames(sqlText())) {
        Param p(n);
        for (const auto& old : params_)
            if (iequals(old.name(), n)) {
                p.setDataType(old.dataType());
                p.setValue(old.value());
                break;
            }
        fresh.push_back(std::move(p));
    }
    params_ = std::move(fresh);
}

Param& Query::param(int i)
{
    if (i < 0 || i >= paramCount()) usageError("Parameter index out of range (query " + name + ")");
    return params_[static_cast<std::size_t>(i)];
}

Param* Query::findParam(const std::string& n)
{
    for (auto& p : params_)
        if (iequals(p.name(), n)) return &p;
    return nullptr;
}

Param& Query::paramByName(const std::string& n)
{
    if (Param* p = findParam(n)) return *p;
    usageError("Parameter '" + n + "' not found (query " + name + ")");
}

// ---------------------------------------------------------------- fields

Field& Query::field(int i)
{
    if (i < 0 || i >= fieldCount()) usageError("Field index out of range (query " + name + ")");
    return *fields_[static_cast<std::size_t>(i)];
}

Field* Query::findField(const std::string& n)
{
    for (auto& f : fields_)
        if (iequals(f->fieldName(), n)) return f.get();
    return nullptr;
}

Field& Query::fieldByName(const std::string& n)
{
    if (Field* f = findField(n)) return *f;
    usageError("Field '" + n + "' not found (query " + name + ")");
}

// ---------------------------------------------------------------- open / close / exec

std::vector<Value> Query::bindValues(const std::vector<std::string>& names,
                                     const std::vector<Value>* rowValues,
                                     const std::vector<Value>* oldValues) const
{
    std::vector<Value> out;
    out.reserve(names.size());
    for (const auto& n : names) {
        if (rowValues) {
            // Update statements: a field name takes the new value, OLD_ + name the old one.
            const bool old = n.size() > 4 && iequals(std::string_view(n).substr(0, 4), "OLD_");
            const std::string fieldName = old ? n.substr(4) : n;
            const Field* f = nullptr;
            for (const auto& fp : fields_)
                if (iequals(fp->fieldName(), fieldName)) { f = fp.get(); break; }
            if (!f) usageError("Parameter '" + n + "' of an update statement matches no field of " + name);
            const auto& src = old ? *oldValues : *rowValues;
            out.push_back(src[static_cast<std::size_t>(f->index())]);
            continue;
        }
        const Param* p = nullptr;
        for (const auto& pp : params_)
            if (iequals(pp.name(), n)) { p = &pp; break; }
        if (!p) usageError("Parameter '" + n + "' not found (query " + name + ")");
        out.push_back(coerce(p->value(), p->dataType()));
    }
    return out;
}

// What opening costs the engine, done before the query changes at all: the statement runs
// and its first page arrives, or nothing happened.
struct Query::Opening {
    std::unique_ptr<Cursor> cursor;
    std::vector<std::string> firstPage; // packed rows
    bool exhausted = false;
};

Query::Opening Query::startOpen()
{
    Database& db = database();
    Connection& conn = db.connection();
    auto stmts = sql::translate(sqlText(), conn.dialect());
    if (stmts.size() != 1 || !stmts.front().returnsRows)
        usageError("The statement of " + name + " does not return rows");
    auto values = bindValues(stmts.front().params, nullptr, nullptr);
    values.insert(values.end(), stmts.front().values.begin(), stmts.front().values.end());
    QueryOptions options;
    options.firstRows = pageSize;
    if (userText) {
        options.untrusted = true;
        options.timeLimit = db.userTextTimeLimit;
    }
    Opening o;
    o.cursor = conn.query(stmts.front().sql, values, options);
    std::string packed;
    for (int i = 0; i < pageSize; ++i) {
        if (!o.cursor->fetchPacked(packed)) {
            o.exhausted = true;
            break;
        }
        o.firstPage.push_back(packed);
    }
    return o;
}

void Query::finishOpen(Opening&& o)
{
    Database& db = database();
    // Field objects survive a re-open when the name is the same, so controls that hold a
    // field keep working after a filter or sort rewrites the statement.
    std::vector<std::unique_ptr<Field>> fresh;
    const auto& cols = o.cursor->columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        std::unique_ptr<Field> f;
        for (auto& old : fields_)
            if (old && iequals(old->fieldName(), cols[i].name)) { f = std::move(old); break; }
        if (f) {
            f->info_ = cols[i];
            f->index_ = static_cast<int>(i);
        } else {
            f.reset(new Field(this, cols[i], static_cast<int>(i)));
        }
        fresh.push_back(std::move(f));
    }
    fields_ = std::move(fresh);
    rows_.clear();
    deleted_.clear();
    store_ = std::make_unique<RowStore>();
    cacheStore_ = nullptr;
    if (registeredWith_ != &db) {
        if (registeredWith_) registeredWith_->unregisterDataSet(this);
        db.registerDataSet(this);
        registeredWith_ = &db;
    }
    state_ = DataSetState::Browse;
    for (const std::string& packed : o.firstPage) appendRow(packed);
    if (!o.exhausted) cursor_ = std::move(o.cursor);
    if (!rows_.empty()) notify(DataEvent::RowsFetched, 0);
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    notify(DataEvent::Opened);
    if (afterOpen) afterOpen(*this);
    if (afterScroll) afterScroll(*this);
}

void Query::open()
{
    if (active()) return;
    if (beforeOpen) beforeOpen(*this);
    finishOpen(startOpen());
}

void Query::reopenAs(std::vector<std::string> lines, const std::function<void(Query&)>& setUp)
{
    if (state_ != DataSetState::Browse) {
        setSql(std::move(lines));
        if (setUp) setUp(*this);
        open();
        return;
    }
    std::vector<std::string> oldSql = sql_;
    std::vector<Param> oldParams = params_;
    const bool oldUserText = userText;
    Opening next;
    try {
        sql_ = std::move(lines);
        parseParams();
        if (setUp) setUp(*this);
        if (beforeOpen) beforeOpen(*this);
        next = startOpen();
    } catch (...) {
        sql_ = std::move(oldSql);
        params_ = std::move(oldParams);
        userText = oldUserText;
        throw;
    }
    // The new statement has its first page: the old rows and cache go now, as a change of
    // statement always lets them go.
    internalClose(false);
    finishOpen(std::move(next));
}

void Query::internalClose(bool byDatabase)
{
    if (!active()) return;
    if (!byDatabase && beforeClose) beforeClose(*this);
    cursor_.reset();
    rows_.clear();
    deleted_.clear();
    store_.reset();
    cacheStore_ = nullptr;
    editRow_ = -1;
    current_ = -1;
    bof_ = eof_ = true;
    state_ = DataSetState::Inactive;
    if (registeredWith_) {
        registeredWith_->unregisterDataSet(this);
        registeredWith_ = nullptr;
    }
    notify(DataEvent::Closed);
    if (afterClose) afterClose(*this);
}

void Query::close() { internalClose(false); }

void Query::execSql()
{
    Database& db = database();
    Connection& conn = db.connection();
    rowsAffected_ = 0;
    for (const auto& st : sql::translate(sqlText(), conn.dialect())) {
        auto values = bindValues(st.params, nullptr, nullptr);
        values.insert(values.end(), st.values.begin(), st.values.end());
        rowsAffected_ += conn.execute(st.sql, values);
    }
}

// ---------------------------------------------------------------- rows

std::vector<Value> Query::rowValues(const Row& r) const
{
    if (r.change) return r.change->values;
    std::vector<Value> out;
    store_->all(RowStore::Ref{r.block, r.offset, r.size}, fields_.size(), out);
    return out;
}

const std::vector<Value>& Query::currentValues() const
{
    const Row& r = rows_[static_cast<std::size_t>(current_)];
    if (cacheStore_ != store_.get() || cacheBlock_ != r.block || cacheOffset_ != r.offset) {
        store_->all(RowStore::Ref{r.block, r.offset, r.size}, fields_.size(), rowCache_);
        cacheStore_ = store_.get();
        cacheBlock_ = r.block;
        cacheOffset_ = r.offset;
    }
    return rowCache_;
}

Value Query::cell(const Row& r, int f) const
{
    if (r.change) return r.change->values[static_cast<std::size_t>(f)];
    return store_->cell(RowStore::Ref{r.block, r.offset, r.size}, f);
}

Query::RowChange& Query::changeOf(Row& r)
{
    if (!r.change) {
        auto c = std::make_unique<RowChange>();
        c->values = rowValues(r);
        c->blobModified.assign(fields_.size(), false);
        r.change = std::move(c);
    }
    return *r.change;
}

// ---------------------------------------------------------------- fetching and navigation

void Query::appendRow(const std::string& packed)
{
    const auto ref = store_->addPacked(packed);
    Row r;
    r.block = ref.block;
    r.offset = ref.offset;
    r.size = ref.size;
    rows_.push_back(std::move(r));
}

bool Query::fetchRows(int count)
{
    bool any = false;
    const int first = static_cast<int>(rows_.size());
    if (cursor_ && count > pageSize) cursor_->willRead(count);
    while (count-- > 0 && cursor_) {
        bool more;
        try {
            more = cursor_->fetchPacked(packed_);
        } catch (const DatabaseError& e) {
            // A list whose connection is gone offers no more rows: the clerk hears of it once,
            // not at every scroll to the bottom. The rows already read stay.
            if (e.category() != ErrorCategory::ConnectionLost) throw;
            cursor_.reset();
            if (any) notify(DataEvent::RowsFetched, first);
            throw;
        }
        if (!more) {
            cursor_.reset();
            break;
        }
        appendRow(packed_);
        any = true;
    }
    if (any) notify(DataEvent::RowsFetched, first);
    return any;
}

int Query::fetchMore(int count)
{
    const int before = fetchedCount();
    if (active()) fetchRows(count);
    return fetchedCount() - before;
}

void Query::fetchAll()
{
    if (cursor_) cursor_->willRead(std::numeric_limits<std::int64_t>::max());
    while (active() && cursor_) fetchRows(std::max(pageSize, 256));
}

int Query::recordCount()
{
    fetchAll();
    return fetchedCount();
}

void Query::ensureRow(int row)
{
    while (row >= static_cast<int>(rows_.size()) && cursor_)
        fetchRows(std::max(pageSize, row + 1 - static_cast<int>(rows_.size())));
}

Value Query::valueAt(int row, int f)
{
    ensureRow(row);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || f < 0 || f >= fieldCount()) return Value();
    if ((state_ == DataSetState::Edit || state_ == DataSetState::Insert) && row == editRow_)
        return editBuffer_.values[static_cast<std::size_t>(f)];
    return cell(rows_[static_cast<std::size_t>(row)], f);
}

std::size_t Query::bytesHeld() const
{
    std::size_t n = rows_.capacity() * sizeof(Row) + (store_ ? store_->bytesHeld() : 0);
    for (const auto& r : rows_)
        if (r.change) n += sizeof(RowChange) + (r.change->values.size() + r.change->original.size()) * sizeof(Value);
    return n;
}

bool Query::isEmpty()
{
    return rows_.empty() && !(state_ == DataSetState::Insert);
}

void Query::checkBrowse(const char* op)
{
    if (!active()) usageError(std::string("Cannot ") + op + ": dataset " + name + " is closed");
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) post();
}

void Query::scrolled(int newCurrent)
{
    if (beforeScroll) beforeScroll(*this);
    current_ = newCurrent;
    notify(DataEvent::Scrolled, current_);
    if (afterScroll) afterScroll(*this);
}

void Query::first()
{
    checkBrowse("move");
    scrolled(rows_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = rows_.empty();
}

void Query::next()
{
    checkBrowse("move");
    if (current_ + 1 < static_cast<int>(rows_.size()) || fetchRows(pageSize)) {
        scrolled(current_ + 1);
        bof_ = false;
        eof_ = false;
    } else {
        eof_ = true;
    }
}

void Query::prior()
{
    checkBrowse("move");
    if (current_ > 0) {
        scrolled(current_ - 1);
        eof_ = false;
        bof_ = false;
    } else {
        bof_ = true;
    }
}

void Query::last()
{
    checkBrowse("move");
    fetchAll();
    scrolled(static_cast<int>(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.empty();
}

bool Query::moveTo(int row)
{
    checkBrowse("move");
    ensureRow(row);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
    if (row != current_) scrolled(row);
    bof_ = row == 0;
    eof_ = false;
    return true;
}

// ---------------------------------------------------------------- editing

void Query::setState(DataSetState s)
{
    if (state_ == s) return;
    state_ = s;
    notify(DataEvent::StateChanged);
}

void Query::edit()
{
    if (!active()) usageError("Cannot edit: dataset " + name + " is closed");
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (rows_.empty()) {
        insert();
        return;
    }
    if (beforeEdit) beforeEdit(*this);
    editRow_ = current_;
    const Row& row = rows_[static_cast<std::size_t>(current_)];
    if (row.change) {
        editBuffer_ = *row.change;
    } else {
        editBuffer_ = RowChange{};
        editBuffer_.values = rowValues(row);
        editBuffer_.blobModified.assign(fields_.size(), false);
    }
    setState(DataSetState::Edit);
    if (afterEdit) afterEdit(*this);
}

void Query::insert()
{
    checkBrowse("insert");
    insertRowAt(current_ < 0 ? 0 : current_);
}

void Query::append()
{
    checkBrowse("append");
    fetchAll(); // an appended row belongs after the last row of the result
    insertRowAt(static_cast<int>(rows_.size()));
}

void Query::insertRowAt(int pos)
{
    if (beforeInsert) beforeInsert(*this);
    Row r;
    r.change = std::make_unique<RowChange>();
    r.change->values.assign(fields_.size(), Value());
    r.change->blobModified.assign(fields_.size(), false);
    r.change->status = UpdateStatus::Inserted;
    editBuffer_ = *r.change;
    rows_.insert(rows_.begin() + pos, std::move(r));
    editRow_ = pos;
    current_ = pos;
    eof_ = bof_ = false;
    notify(DataEvent::RowInserted, pos);
    setState(DataSetState::Insert);
    if (afterInsert) afterInsert(*this);
}

void Query::post()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    if (beforePost) beforePost(*this); // Abort or an error keeps the record in edit
    Row& row = rows_[static_cast<std::size_t>(editRow_)];
    const bool hadChange = static_cast<bool>(row.change);
    const RowChange before = hadChange ? *row.change : RowChange{};
    RowChange& ch = changeOf(row);
    if (ch.status == UpdateStatus::Unmodified) {
        ch.original = ch.values;
        ch.status = UpdateStatus::Modified;
    }
    ch.values = editBuffer_.values;
    ch.blobModified = editBuffer_.blobModified;
    if (!cachedUpdates && updateObject) {
        try {
            Connection& c = database().connection();
            writeAsOneUnit(c, "db_post", [&] { applyRow(c, ch); });
        } catch (...) {
            if (hadChange) *row.change = before;
            else row.change.reset();
            throw;
        }
        ch.status = UpdateStatus::Unmodified;
        ch.original.clear();
    }
    const int r = editRow_;
    editRow_ = -1;
    setState(DataSetState::Browse);
    notify(DataEvent::RecordChanged, r);
    if (afterPost) afterPost(*this);
}

void Query::cancel()
{
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    if (beforeCancel) beforeCancel(*this);
    const int r = editRow_;
    if (state_ == DataSetState::Insert) {
        rows_.erase(rows_.begin() + r);
        editRow_ = -1;
        if (current_ >= static_cast<int>(rows_.size())) current_ = static_cast<int>(rows_.size()) - 1;
        eof_ = rows_.empty();
        setState(DataSetState::Browse);
        notify(DataEvent::RowRemoved, r);
    } else {
        editRow_ = -1;
        setState(DataSetState::Browse);
        notify(DataEvent::RecordChanged, r);
    }
    if (afterCancel) afterCancel(*this);
}

void Query::deleteRecord()
{
    if (!active()) usageError("Cannot delete: dataset " + name + " is closed");
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit) cancel();
    if (rows_.empty() || current_ < 0) usageError("Cannot delete: dataset " + name + " is empty");
    if (beforeDelete) beforeDelete(*this);
    Row& row = rows_[static_cast<std::size_t>(current_)];
    RowChange ch = row.change ? *row.change : RowChange{};
    if (!row.change) {
        ch.values = rowValues(row);
        ch.blobModified.assign(fields_.size(), false);
    }
    if (ch.status != UpdateStatus::Inserted) {
        if (ch.status == UpdateStatus::Unmodified) ch.original = ch.values;
        ch.status = UpdateStatus::Deleted;
        if (cachedUpdates) {
            ch.deletedAt = current_;
            deleted_.push_back(std::move(ch));
        } else if (updateObject) {
            Connection& c = database().connection();
            writeAsOneUnit(c, "db_post", [&] { applyRow(c, ch); });
        }
    }
    const int r = current_;
    rows_.erase(rows_.begin() + r);
    if (r >= static_cast<int>(rows_.size())) ensureRow(r);
    if (current_ >= static_cast<int>(rows_.size())) current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
    notify(DataEvent::RowRemoved, r);
    if (afterDelete) afterDelete(*this);
    if (afterScroll) afterScroll(*this);
}

UpdateStatus Query::updateStatus() const
{
    if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return UpdateStatus::Unmodified;
    const auto& row = rows_[static_cast<std::size_t>(current_)];
    return row.change ? row.change->status : UpdateStatus::Unmodified;
}

// ---------------------------------------------------------------- cached updates

bool Query::updatesPending() const
{
    if (!deleted_.empty()) return true;
    // A record being inserted is not in the cache until it is posted.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (state_ == DataSetState::Insert && static_cast<int>(i) == editRow_) continue;
        if (r.change && r.change->status != UpdateStatus::Unmodified) return true;
    }
    return false;
}

void Query::applyRow(Connection& c, const RowChange& r)
{
    const std::vector<std::string>* lines = nullptr;
    switch (r.status) {
    case UpdateStatus::Inserted: lines = &updateObject->insertSql; break;
    case UpdateStatus::Modified: lines = &updateObject->modifySql; break;
    case UpdateStatus::Deleted: lines = &updateObject->deleteSql; break;
    case UpdateStatus::Unmodified: return;
    }
    if (lines->empty()) usageError("The update object of " + name + " has no statement for this change");
    const std::vector<Value>& oldValues = r.original.empty() ? r.values : r.original;
    const std::string text = detail::joinLinesCrLf(*lines);
    if (r.status != UpdateStatus::Inserted) checkRowUnchanged(c, text, r.values, oldValues);
    std::int64_t changed = 0;
    for (const auto& st : sql::translate(text, c.dialect())) {
        auto values = bindValues(st.params, &r.values, &oldValues);
        changed += c.execute(st.sql, values);
    }
    // A modify or delete that reaches no row means the row is not what we read any more;
    // reporting success would lose the user's change without a word.
    if (changed == 0 && r.status != UpdateStatus::Inserted)
        throw DatabaseError(ErrorCategory::RecordChanged, kRecordChanged, {}, text);
}

void Query::applyUpdates()
{
    if (!active()) usageError("Cannot apply updates: dataset " + name + " is closed");
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) post();
    if (!updatesPending()) return;
    if (!updateObject) usageError("Dataset " + name + " has no update object");
    Connection& c = database().connection();
    // All or nothing, also when no transaction is in progress; the cache is kept either way
    // so a retry after a rollback writes every change once.
    writeAsOneUnit(c, "db_apply", [&] {
        for (const auto& r : deleted_) applyRow(c, r);
        for (const auto& r : rows_)
            if (r.change) applyRow(c, *r.change);
    });
}

// Two clerks may have read the same row, and the update statements name it by its key only:
// the second save would write over the first clerk's change, or delete it, without a word. So
// a modify or delete first reads the row its statement aims at (the statement's own table and
// WHERE, with the same parameters) and goes ahead only if every column of the table that this
// query read still holds what the clerk read. Where the engine locks rows, the read locks the
// row until the transaction ends, so nobody changes it between this read and the write; an
// engine without row locks (the embedded one) holds the database's write lock during the
// apply already (writeAsOneUnit).
//
// A field is a column of the table when the table has a column of that name, the same rule by
// which the statements' parameters take field values: a joined column or an expression under
// another name (the company's name in a list of parameters) is not the table's and is not
// compared; one named like a column of the table is taken for it. A statement whose target
// cannot be told (a block, an UPDATE without WHERE) keeps only the check that it reached a row.
void Query::checkRowUnchanged(Connection& c, const std::string& statement, const std::vector<Value>& values,
                              const std::vector<Value>& oldValues)
{
    const auto target = detail::dmlTarget(statement);
    if (!target) return;
    const auto stmts = sql::translate("SELECT * FROM " + target->table + "\r\nWHERE " + target->where, c.dialect());
    if (stmts.size() != 1 || !stmts.front().returnsRows) return;
    std::string text = stmts.front().sql;
    // On its own line: the condition may end in a line comment.
    if (backendOf(c).hasFeature(Feature::RowLocks)) text += "\nFOR UPDATE";
    auto cursor = c.query(text, bindValues(stmts.front().params, &values, &oldValues));

    std::vector<std::pair<std::size_t, std::size_t>> compared; // column of the row, field of the query
    const auto& cols = cursor->columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (const Field* f = findField(cols[i].name)) compared.emplace_back(i, static_cast<std::size_t>(f->index()));
    bool found = false, same = true;
    std::vector<Value> row;
    while (cursor->fetch(row)) {
        found = true;
        for (const auto& [col, field] : compared)
            same = same && detail::sameColumnValue(row[col], oldValues[field]);
    }
    if (!found || !same) throw DatabaseError(ErrorCategory::RecordChanged, kRecordChanged, {}, statement);
}

void Query::commitUpdates()
{
    deleted_.clear();
    // Changed rows keep their unpacked values; only the bookkeeping is forgotten.
    for (auto& r : rows_) {
        if (!r.change) continue;
        r.change->status = UpdateStatus::Unmodified;
        r.change->original.clear();
        std::fill(r.change->blobModified.begin(), r.change->blobModified.end(), false);
    }
}

void Query::cancelUpdates()
{
    cancel();
    for (std::size_t i = rows_.size(); i-- > 0;) {
        Row& r = rows_[i];
        if (!r.change) continue;
        if (r.change->status == UpdateStatus::Inserted) {
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (r.change->status == UpdateStatus::Modified) r.change->values = r.change->original;
        r.change->original.clear();
        r.change->status = UpdateStatus::Unmodified;
        std::fill(r.change->blobModified.begin(), r.change->blobModified.end(), false);
    }
    // Deleted rows go back where they stood, the last deleted first.
    for (auto it = deleted_.rbegin(); it != deleted_.rend(); ++it) {
        Row r;
        r.change = std::make_unique<RowChange>();
        r.change->values = std::move(it->original);
        r.change->blobModified.assign(fields_.size(), false);
        const int at = std::clamp(it->deletedAt, 0, static_cast<int>(rows_.size()));
        rows_.insert(rows_.begin() + at, std::move(r));
    }
    deleted_.clear();
    if (current_ >= static_cast<int>(rows_.size())) current_ = static_cast<int>(rows_.size()) - 1;
    if (current_ < 0 && !rows_.empty()) current_ = 0;
    eof_ = rows_.empty();
    notify(DataEvent::Opened);
}

// ---------------------------------------------------------------- observers

void Query::addObserver(DataSetObserver* o)
{
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void Query::removeObserver(DataSetObserver* o)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void Query::notify(DataEvent ev, int row)
{
    if (observers_.empty()) return;
    const auto copy = observers_;
    for (auto* o : copy) o->dataSetEvent(*this, ev, row);
}

} // namespace db
