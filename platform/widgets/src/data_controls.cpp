/*
 * Ties edit controls and a grid to the fields of a query. The query reports its events to a
 * DataSource, which re-emits them; FieldLink turns them, row fetches aside, into a refresh of one
 * control, and GridModel into row and cell notifications. The other way, a user's change first
 * asks DataSource::edit() for the edit state and is then converted and set on the field. Text
 * boxes and memos hold a change until updateRecord, which losing the focus runs, while the choice
 * controls write at once. Flags such as loading_ and syncing_ keep the code's own updates from
 * passing for the user's.
 */
#include "widgets/data_controls.h"
#include "widgets/exception_handler.h"

#include <QButtonGroup>
#include <QDate>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace widgets {

namespace {

bool isWholeNumberType(db::FieldType type)
{
    return type == db::FieldType::Integer || type == db::FieldType::Smallint || type == db::FieldType::LargeInt
        || type == db::FieldType::Word || type == db::FieldType::AutoInc;
}

// Text the user typed, as a value of the field's type. An empty text is null.
db::Value valueFromText(const QString& text, db::FieldType type)
{
    // Blank text is null for every type. Numbers and dates are read from the trimmed text, while
    // plain text is stored with its outer spaces.
    const QString t = text.trimmed();
    if (t.isEmpty()) return db::Value();
    if (db::isNumericType(type)) {
        bool ok = false;
        // A code longer than a double's precision reads back whole.
        if (isWholeNumberType(type)) {
            const qlonglong whole = t.toLongLong(&ok);
            if (ok) return db::Value(static_cast<std::int64_t>(whole));
        }
        // The decimal comma is what a clerk types; the dot is read as well. A dot before the
        // comma groups thousands ("1.234,56"), as long as it groups them correctly.
        QString n = t;
        if (n.contains(u',')) {
            static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(\\.\\d{3})+,\\d*$"));
            if (grouped.match(n).hasMatch()) n.remove(u'.');
            n.replace(u',', u'.');
        }
        const double d = n.toDouble(&ok);
        if (!ok || !std::isfinite(d)) throw std::runtime_error("'" + text.toStdString() + "' não é um número válido.");
        // A fraction typed into a whole-number field is rounded, halves away from zero: "2,5" is
        // stored as 3.
        if (isWholeNumberType(type)) return db::Value(static_cast<std::int64_t>(std::llround(d)));
        return db::Value(d);
    }
    if (db::isDateTimeType(type)) {
        // The form with the time is tried first. A date alone gets midnight, and an impossible one
        // such as 31/02/2024 fails both ways and throws.
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        if (!dt.isValid()) throw std::runtime_error("'" + text.toStdString() + "' não é uma data válida.");
        const QDate d = dt.date();
        const QTime tm = dt.time();
        return db::Value::dateTime(db::encodeDateTime(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second()));
    }
    return db::Value(text.toStdString());
}

// Converts a configured item value, such as valueChecked, for storing. Only numeric fields go
// through valueFromText; for the others, dates included, the text is passed on as it stands,
// neither trimmed nor parsed.
db::Value valueFromSetting(const QString& text, db::FieldType type)
{
    if (db::isNumericType(type)) return valueFromText(text, type);
    return db::Value(text.toStdString());
}

// Numbers compare by value, so "1", "1,0" and "1.0" all match a numeric 1. Other kinds must equal
// the string exactly, case and spaces included. Null matches nothing, not even an empty string.
bool sameText(const db::Value& v, const QString& s)
{
    if (v.isNull()) return false;
    if (v.kind() == db::Value::Kind::Float || v.kind() == db::Value::Kind::Integer) {
        bool ok = false;
        const double d = QString(s).replace(u',', u'.').toDouble(&ok);
        return ok && d == v.asFloat();
    }
    return QString::fromStdString(v.asString()) == s;
}

} // namespace

// ---------------------------------------------------------------- DataSource

DataSource::DataSource(QObject* owner, db::Query* dataSet)
    : QObject(owner)
{
    setDataSet(dataSet);
}

DataSource::~DataSource()
{
    // Without this the query would go on notifying a destroyed object.
    if (dataSet_) dataSet_->removeObserver(this);
}

void DataSource::setDataSet(db::Query* q)
{
    if (dataSet_ == q) return;
    if (dataSet_) dataSet_->removeObserver(this);
    dataSet_ = q;
    if (dataSet_) dataSet_->addObserver(this);
    // Sent as Opened even when the new query is null or closed: the listeners read the query's
    // state again and show nothing if there is no open one.
    emit dataSetChanged(db::DataEvent::Opened, -1);
}

void DataSource::dataSetEvent(db::Query&, db::DataEvent ev, int row)
{
    // The pointer is dropped before the listeners are told, so they find no data set, and neither
    // setDataSet nor the destructor calls into the dead query later.
    if (ev == db::DataEvent::Destroyed) {
        dataSet_ = nullptr;
        emit dataSetChanged(db::DataEvent::Closed, -1);
        return;
    }
    emit dataSetChanged(ev, row);
}

// Tells a control whether it may change a field now, starting an edit if needed. It is false
// without an open query, and also when autoEdit is off and no edit has been started elsewhere. The
// answer comes from the state read after edit(), not from the call having returned.
bool DataSource::edit()
{
    if (!dataSet_ || !dataSet_->active()) return false;
    const auto st = dataSet_->state();
    if (st == db::DataSetState::Edit || st == db::DataSetState::Insert) return true;
    if (!autoEdit) return false;
    dataSet_->edit();
    return dataSet_->state() == db::DataSetState::Edit || dataSet_->state() == db::DataSetState::Insert;
}

// ---------------------------------------------------------------- FieldLink

FieldLink::FieldLink(QObject* parent)
    : QObject(parent)
{
}

void FieldLink::setDataSource(DataSource* ds)
{
    // The old source is disconnected first, or the control would be refreshed by both. The refresh
    // at the end runs for a null source too, which blanks the control.
    if (ds_) disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds_)
        connect(ds_, &DataSource::dataSetChanged, this, [this](db::DataEvent ev, int) {
            switch (ev) {
            case db::DataEvent::RowsFetched: return; // more rows arrived; the current one is the same
            default: emit refresh();
            }
        });
    emit refresh();
}

// Looks the field up by name on every call instead of keeping a pointer, so closing, reopening or
// replacing the query leaves nothing stale behind. Callers must expect null, as when the query is
// closed.
db::Field* FieldLink::field() const
{
    if (!ds_ || !ds_->dataSet() || !ds_->dataSet()->active()) return nullptr;
    return ds_->dataSet()->findField(dataField.toStdString());
}

bool FieldLink::editing() const
{
    if (!ds_ || !ds_->dataSet()) return false;
    const auto st = ds_->dataSet()->state();
    return st == db::DataSetState::Edit || st == db::DataSetState::Insert;
}

// ---------------------------------------------------------------- DBEdit

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent)
{
    connect(&link, &FieldLink::refresh, this, [this] { show_(); });
    // textEdited comes from the user's typing and not from setText, so showing a field does not
    // start an edit.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (loading_) return;
        // Entering edit redisplays the field: the keystroke that started it must survive that.
        const QString typed = text();
        const int cursor = cursorPosition();
        bool ok = false;
        guarded(this, [&] { ok = link.dataSource() && link.dataSource()->edit(); });
        // Reached when edit() refuses and also when it throws, since guarded() handles the
        // exception and ok stays false. The field's own value then replaces the typed text.
        if (!ok) {
            show_();
            return;
        }
        // On the first keystroke modified_ is still false, so the refresh sent while edit()
        // changes the state passes the test in show_() and puts the old text back. Later
        // keystrokes find modified_ set and are left alone.
        if (text() != typed) {
            loading_ = true;
            setText(typed);
            setCursorPosition(cursor);
            loading_ = false;
        }
        modified_ = true;
    });
}

void DBEdit::show_()
{
    if (modified_ && hasFocus() && link.editing()) return; // keep what the user is typing
    loading_ = true;
    db::Field* f = link.field();
    setText(f ? GridModel::displayText(f->value(), f->dataType()) : QString());
    // Disabled when there is a source but it gives no field; a box without a source stays enabled.
    setEnabled(f != nullptr || !link.dataSource());
    modified_ = false;
    loading_ = false;
}

void DBEdit::updateRecord()
{
    if (!modified_) return;
    db::Field* f = link.field();
    // With no field or no edit under way there is nothing to write to, so the pending text is
    // given up.
    if (!f || !link.editing()) {
        modified_ = false;
        return;
    }
    const db::Value v = valueFromText(text(), f->dataType()); // a bad number keeps the text
    // Cleared only after the conversion, so text that was refused stays pending and is tried again
    // next time. Cleared before setValue, so a refresh coming from it may redraw the box in
    // display form even while it has the focus.
    modified_ = false;
    f->setValue(v);
}

void DBEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    if (OnEnter) guarded(this, [this] { OnEnter(); });
}

void DBEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // The field is written before OnExit runs, so the handler reads the new value. The two guards
    // are separate, so OnExit runs even when the text was refused.
    guarded(this, [this] { updateRecord(); });
    if (OnExit) guarded(this, [this] { OnExit(); });
}

// ---------------------------------------------------------------- DBMemo

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    connect(&link, &FieldLink::refresh, this, [this] {
        // The document's own modified mark does the work of DBEdit's modified_: while it is set
        // during an edit, a refresh must not replace what is being typed.
        if (hasFocus() && link.editing() && document()->isModified()) return;
        loading_ = true;
        db::Field* f = link.field();
        setPlainText(f ? QString::fromStdString(f->asString()) : QString());
        document()->setModified(false);
        loading_ = false;
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged fires for setPlainText as well, so loading_ is what tells typing from a
        // refresh.
        if (loading_) return;
        bool ok = false;
        guarded(this, [&] { ok = link.dataSource() && link.dataSource()->edit(); });
        if (!ok) emit link.refresh();
    });
}

void DBMemo::updateRecord()
{
    db::Field* f = link.field();
    if (!f || !link.editing() || !document()->isModified()) return;
    document()->setModified(false);
    const QString t = toPlainText();
    // An emptied memo is stored as null. One that holds only spaces is stored as typed, unlike
    // blank text in a DBEdit.
    f->setValue(t.isEmpty() ? db::Value() : db::Value(t.toStdString()));
}

void DBMemo::focusOutEvent(QFocusEvent* e)
{
    QPlainTextEdit::focusOutEvent(e);
    guarded(this, [this] { updateRecord(); });
}

// ---------------------------------------------------------------- DBCheckBox

DBCheckBox::DBCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent)
{
    connect(&link, &FieldLink::refresh, this, [this] {
        loading_ = true;
        db::Field* f = link.field();
        // Only valueChecked shows as checked; null, valueUnchecked and values that match neither
        // all show as unchecked.
        setChecked(f && sameText(f->value(), valueChecked));
        setEnabled(f != nullptr || !link.dataSource());
        loading_ = false;
    });
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        if (loading_) return;
        guarded(this, [&] {
            db::Field* f = link.field();
            // Qt has already flipped the box when clicked arrives, so a refused edit needs a
            // refresh to show the field's state again. A field that is not null implies a data
            // source, which is why dataSource() is not tested.
            if (!f || !link.dataSource()->edit()) {
                emit link.refresh();
                return;
            }
            // The refresh sent while edit() changes the state may have reset the box to the old
            // value, so the new one is taken from the signal's argument and not from isChecked().
            f->setValue(valueFromSetting(on ? valueChecked : valueUnchecked, f->dataType()));
        });
    });
}

// ---------------------------------------------------------------- DBRadioGroup

DBRadioGroup::DBRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent)
    , group_(new QButtonGroup(this))
{
    new QGridLayout(this);
    connect(&link, &FieldLink::refresh, this, [this] { show_(); });
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (loading_) return;
        guarded(this, [&] {
            db::Field* f = link.field();
            if (!f || !link.dataSource()->edit()) {
                show_();
                return;
            }
            // A button's id is its item index, which picks the value stored for it.
            f->setValue(valueFromSetting(values_.value(id), f->dataType()));
        });
    });
}

void DBRadioGroup::setItems(const QStringList& captions, const QStringList& values)
{
    // buttons() returns a list of its own, so removing buttons from the group does not disturb the
    // loop.
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    values_ = values;
    auto* grid = static_cast<QGridLayout*>(layout());
    // Rounds up: 5 captions in 2 columns give (5 + 2 - 1) / 2 = 3 per column, so items 0 to 2 fill
    // the first and 3 and 4 the second. A columns value below 1 counts as 1. It is read only here,
    // so it must be set before the items.
    const int perColumn = (captions.size() + std::max(1, columns) - 1) / std::max(1, columns);
    for (int i = 0; i < captions.size(); ++i) {
        auto* rb = new QRadioButton(captions[i], this);
        group_->addButton(rb, i);
        grid->addWidget(rb, perColumn ? i % perColumn : i, perColumn ? i / perColumn : 0);
    }
    show_();
}

QRadioButton* DBRadioGroup::button(int i) const { return static_cast<QRadioButton*>(group_->button(i)); }

// Gives -1 when nothing is selected.
int DBRadioGroup::itemIndex() const { return group_->checkedId(); }

void DBRadioGroup::show_()
{
    loading_ = true;
    db::Field* f = link.field();
    int index = -1;
    if (f)
        for (int i = 0; i < values_.size(); ++i)
            if (sameText(f->value(), values_[i])) {
                index = i;
                break;
            }
    // No value (or one no item stands for) shows as nothing selected.
    group_->setExclusive(false);
    // An exclusive group does not let its checked button be cleared, so exclusivity is off during
    // this loop. Ids start at 0, so an index of -1 unchecks them all.
    for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == index);
    group_->setExclusive(true);
    loading_ = false;
}

// ---------------------------------------------------------------- DBLookupComboBox

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
{
    connect(&link, &FieldLink::refresh, this, [this] { show_(); });
    // activated reports a choice made by the user, not a setCurrentIndex from show_().
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (loading_) return;
        guarded(this, [&] {
            db::Field* f = link.field();
            if (!f || i < 0 || i >= static_cast<int>(keys_.size()) || !link.dataSource()->edit()) {
                show_();
                return;
            }
            f->setValue(keys_[static_cast<std::size_t>(i)]);
        });
    });
}

// Fills the list by walking the list query from its first row to its end, which moves that query's
// current record. Row i of the list and keys_[i] are added together and must stay in step, since a
// choice is stored by that index. A refresh of the link only selects again, so the list keeps the
// rows of the last call.
void DBLookupComboBox::reloadList()
{
    loading_ = true;
    clear();
    keys_.clear();
    db::Query* q = listSource ? listSource->dataSet() : nullptr;
    if (q && q->active()) {
        db::Field* key = q->findField(keyField.toStdString());
        db::Field* text = q->findField(listField.toStdString());
        // If either field is not found the loop ends at once and the list stays empty.
        for (q->first(); key && text && !q->eof(); q->next()) {
            keys_.push_back(key->value());
            addItem(QString::fromStdString(text->asString()));
        }
    }
    loading_ = false;
    show_();
}

void DBLookupComboBox::show_()
{
    loading_ = true;
    db::Field* f = link.field();
    int index = -1;
    // Keys match by their text or, when the key is not text, by number, so values of different
    // numeric kinds still meet. With duplicate keys the first one wins; a null field or an
    // unlisted key selects nothing.
    if (f && !f->isNull())
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].asString() == f->value().asString()
                || (keys_[i].kind() != db::Value::Kind::Text && keys_[i].asFloat() == f->value().asFloat())) {
                index = static_cast<int>(i);
                break;
            }
    setCurrentIndex(index);
    loading_ = false;
}

// ---------------------------------------------------------------- GridModel

GridModel::GridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

namespace {

// A double holds fifteen significant digits for sure; what lies beyond them is the binary
// fraction's leftover (0.1 + 0.2 = 0.30000000000000004) that nobody typed. The number is
// written out in full, never with an exponent, with a decimal comma and without a thousands
// separator: a code of 1234 must not read as "1.234".
QString numberText(double d)
{
    // Infinity and not-a-number have no digits to take apart below.
    if (!std::isfinite(d)) return QString::fromStdString(db::Value(d).asString());
    // At most 22 characters are needed: two signs, the digit, the point, 14 decimals, the "e" and
    // three exponent digits.
    char buf[48];
    // "-d.dddddddddddddde-xx": locale-free, unlike printf under the application's locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
    // 1234.5 arrives as "1.23450000000000e+03". The digits without the point and the trailing
    // zeros are "12345" and the exponent is 3, so four digits go before the comma: "1234,5".
    const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    const bool negative = s.front() == '-';
    const std::size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // Also catches negative zero, which would otherwise show as "-0".
    if (digits == "0") return QStringLiteral("0");
    int exponent = 0;
    std::string_view exp = s.substr(e + 1);
    const bool negativeExponent = exp.front() == '-';
    // from_chars does not accept a leading plus, so the sign is taken off here and a minus is
    // applied afterwards.
    if (exp.front() == '-' || exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    if (negativeExponent) exponent = -exponent;

    std::string out = negative ? "-" : "";
    if (exponent < 0) {
        // 0.05 has the digit "5" and the exponent -2, so 2 - 1 = 1 zero follows the comma: "0,05".
        out += "0," + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // 1200 has the digits "12" and the exponent 3, so two zeros fill it up to four places.
        // 12.5 has "125" and the exponent 1, so it is split after two digits into "12,5".
        const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            out += digits + std::string(whole - digits.size(), '0');
        } else {
            out += digits.substr(0, whole) + "," + digits.substr(whole);
        }
    }
    return QString::fromLatin1(out);
}

} // namespace

QString GridModel::displayText(const db::Value& v, db::FieldType type)
{
    if (v.isNull()) return {};
    // Either the field's type or the value's own kind is enough to show a date. The time is left
    // out at exact midnight, and valueFromText reads both forms back, so an untouched date
    // survives a round trip.
    if (db::isDateTimeType(type) || v.kind() == db::Value::Kind::DateTime) {
        int y, mo, d, h, mi, s;
        db::decodeDateTime(v.asDateTime(), y, mo, d, h, mi, s);
        QString text = QStringLiteral("%1/%2/%3").arg(d, 2, 10, QLatin1Char('0')).arg(mo, 2, 10, QLatin1Char('0')).arg(y, 4, 10, QLatin1Char('0'));
        if (h || mi || s)
            text += QStringLiteral(" %1:%2:%3").arg(h, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
        return text;
    }
    if (v.kind() == db::Value::Kind::Float) return numberText(v.asFloat());
    return QString::fromStdString(v.asString());
}

Qt::Alignment GridModel::alignmentFor(Qt::Alignment chosen, db::FieldType type)
{
    // A horizontal choice made for the column wins; otherwise numbers go right and the rest left,
    // and vertical flags are kept.
    if (chosen & Qt::AlignHorizontal_Mask) return chosen;
    return chosen | (db::isNumericType(type) ? Qt::AlignRight : Qt::AlignLeft);
}

void GridModel::setDataSource(DataSource* ds)
{
    if (ds_) disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds_) connect(ds_, &DataSource::dataSetChanged, this, &GridModel::onDataSet);
    rebuild();
}

// Keeps the pointer and not a copy, so the vector must outlive its use here. Adding, removing,
// hiding or showing a column needs another call, because visible_ holds indexes into it.
void GridModel::setColumns(const std::vector<GridColumn>* columns)
{
    columns_ = columns;
    rebuild();
}

// visible_ maps the view's sections to indexes in the column list: with the middle one of three
// columns hidden it holds 0 and 2, so section 1 is column 2. rows_ counts the rows fetched so far,
// not all the query could give. Both change inside a model reset, after which the view has no
// current cell.
void GridModel::rebuild()
{
    beginResetModel();
    visible_.clear();
    if (columns_)
        for (std::size_t i = 0; i < columns_->size(); ++i)
            if ((*columns_)[i].visible) visible_.push_back(static_cast<int>(i));
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    rows_ = q && q->active() ? q->fetchedCount() : 0;
    endResetModel();
}

int GridModel::visibleColumn(int section) const
{
    return section >= 0 && section < static_cast<int>(visible_.size()) ? visible_[static_cast<std::size_t>(section)] : -1;
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(visible_.size()); }

QVariant GridModel::data(const QModelIndex& index, int role) const
{
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    // rows_ is what the view has been told, which can differ from the query's own count until the
    // event is handled.
    if (!q || !q->active() || !index.isValid() || index.row() >= rows_) return {};
    const int c = visibleColumn(index.column());
    if (c < 0) return {};
    const GridColumn& col = (*columns_)[static_cast<std::size_t>(c)];
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return {};
    db::Field* f = q->findField(col.fieldName.toStdString());
    if (role == Qt::TextAlignmentRole)
        return alignmentData(alignmentFor(col.alignment, f ? f->dataType() : db::FieldType::Unknown)
                             | Qt::AlignVCenter);
    if (!f) return {};
    return displayText(q->valueAt(index.row(), f->index()), f->dataType());
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal) return QAbstractTableModel::headerData(section, o, role);
    const int c = visibleColumn(section);
    if (c < 0) return {};
    const GridColumn& col = (*columns_)[static_cast<std::size_t>(c)];
    if (role == Qt::DisplayRole) return col.title.caption.isEmpty() ? col.fieldName : col.title.caption;
    if (role == Qt::TextAlignmentRole) return alignmentData(col.title.alignment | Qt::AlignVCenter);
    return {};
}

bool GridModel::canFetchMore(const QModelIndex& parent) const
{
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    // The view asks this to decide whether to call fetchMore. It must be false while the hourglass
    // repaints the screen, as the connection is then busy with another request.
    return !parent.isValid() && q && q->active() && !q->allFetched() && !WaitCursor::pumping();
}

void GridModel::fetchMore(const QModelIndex& parent)
{
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    if (parent.isValid() || !q || WaitCursor::pumping()) return;
    // rows_ is left alone here; new rows are announced to the view when onDataSet receives
    // RowsFetched.
    guarded(this, [&] { q->fetchMore(q->pageSize); });
}

// Turns the query's events into the notifications Qt expects of a model. The query has already
// changed when an event arrives, while rows_ still holds the old count, so rows_ may change only
// between the matching begin and end calls.
void GridModel::onDataSet(db::DataEvent ev, int row)
{
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    const int now = q && q->active() ? q->fetchedCount() : 0;
    switch (ev) {
    case db::DataEvent::RowsFetched:
        if (now > rows_) {
            // With 50 rows known and 100 fetched, this inserts rows 50 to 99.
            beginInsertRows({}, rows_, now - 1);
            rows_ = now;
            endInsertRows();
        }
        break;
    case db::DataEvent::RowInserted:
        beginInsertRows({}, row, row);
        rows_ = now;
        endInsertRows();
        break;
    case db::DataEvent::RowRemoved:
        beginRemoveRows({}, row, row);
        rows_ = now;
        endRemoveRows();
        break;
    case db::DataEvent::FieldChanged:
        // The whole line of the current record is redrawn, not just one cell, and the event's row
        // number is not used.
        if (q && q->recNo() >= 0 && !visible_.empty())
            emit dataChanged(index(q->recNo(), 0), index(q->recNo(), columnCount() - 1));
        break;
    case db::DataEvent::RecordChanged:
        if (row >= 0 && row < rows_ && !visible_.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
    // Neither event changes the text of a cell, and a reset here would lose the current cell on
    // every move.
    case db::DataEvent::Scrolled:
    case db::DataEvent::StateChanged:
        break;
    default:
        // Opened, Closed and the other events not listed above start over with a full reset.
        rebuild();
        break;
    }
}

// ---------------------------------------------------------------- DBGrid

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent)
    , model_(new GridModel(this))
{
    setModel(model_);
    model_->setColumns(&columns_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // sorting is the statement's, never the view's
    horizontalHeader()->setMinimumSectionSize(4);
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setSectionsClickable(true);
    // Sections count visible columns only, so they are translated before columns_ is indexed, here
    // and in the resize handler.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const int c = model_->visibleColumn(section);
        if (c >= 0 && OnTitleClick) guarded(this, [&] { OnTitleClick(columns_[static_cast<std::size_t>(c)]); });
    });
    // A column the user widens keeps its new width, so what prints is what the screen shows.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int c = model_->visibleColumn(section);
        // setColumnWidth triggers this signal too; the flag keeps columnsChanged from writing its
        // own widths back.
        if (c >= 0 && !settingWidths_) columns_[static_cast<std::size_t>(c)].width = size;
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        db::Query* q = dataSet();
        // Moving within the same row changes only the column, so the query stays put. For another
        // row moveTo reports back through the data source, and syncing_ stops that from setting
        // the current cell again.
        if (syncing_ || !cur.isValid() || !q || !q->active() || cur.row() == q->recNo()) return;
        syncing_ = true;
        guarded(this, [&] { q->moveTo(cur.row()); });
        // Reached after a failed move as well, because guarded() does not let the exception
        // through.
        syncing_ = false;
    });
}

void DBGrid::setDataSource(DataSource* ds)
{
    if (ds_) disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    // The model must connect before the grid does. Qt runs slots in the order they were connected,
    // so the model already has the new rows when the handler below asks it for an index.
    model_->setDataSource(ds);
    if (ds_)
        connect(ds_, &DataSource::dataSetChanged, this, [this](db::DataEvent ev, int) {
            db::Query* q = dataSet();
            if (syncing_ || !q || !q->active()) return;
            // The opposite direction: when the query moves by itself, the current cell follows it
            // and keeps its column. Without a current cell column() is -1, which becomes the first
            // column.
            if (ev == db::DataEvent::Scrolled || ev == db::DataEvent::Opened || ev == db::DataEvent::RowInserted
                || ev == db::DataEvent::RowRemoved) {
                syncing_ = true;
                const int col = std::max(0, currentIndex().column());
                if (q->recNo() >= 0) setCurrentIndex(model_->index(q->recNo(), col));
                syncing_ = false;
            }
        });
}

db::Query* DBGrid::dataSet() const { return ds_ ? ds_->dataSet() : nullptr; }

db::Query* GridColumn::dataSet() const { return grid ? grid->dataSet() : nullptr; }

Qt::Alignment GridColumn::displayAlignment() const
{
    db::Query* q = dataSet();
    const db::Field* f = q && q->active() ? q->findField(fieldName.toStdString()) : nullptr;
    return GridModel::alignmentFor(alignment, f ? f->dataType() : db::FieldType::Unknown);
}

void DBGrid::addColumn(const GridColumn& c)
{
    columns_.push_back(c);
    columnsChanged();
}

// To be called after any change to the columns. It gives each one its grid pointer, without which
// GridColumn::dataSet() finds nothing, and applies the stored widths. The model is rebuilt first,
// since widths are set by section and the sections follow from visible_.
void DBGrid::columnsChanged()
{
    for (auto& c : columns_) c.grid = this;
    model_->setColumns(&columns_);
    settingWidths_ = true;
    int section = 0;
    for (const auto& c : columns_)
        if (c.visible) setColumnWidth(section++, c.width);
    settingWidths_ = false;
}

void DBGrid::setReadOnly(bool r) { readOnly_ = r; }

// An index into columns_, hidden ones counted, and 0 when no cell is current.
int DBGrid::selectedIndex() const { return std::max(0, model_->visibleColumn(currentIndex().column())); }

// The index counts hidden columns while the view's sections do not: with column 0 hidden, 2
// selects section 1. A hidden or out-of-range column leaves the selection as it is. The current
// row is kept, or row 0 is taken if there is none.
void DBGrid::setSelectedIndex(int i)
{
    int section = 0;
    for (int k = 0; k < static_cast<int>(columns_.size()); ++k) {
        if (!columns_[static_cast<std::size_t>(k)].visible) continue;
        if (k == i) {
            const int row = std::max(0, currentIndex().row());
            setCurrentIndex(model_->index(row, section));
            return;
        }
        ++section;
    }
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    if (OnDblClick) guarded(this, [this] { OnDblClick(); });
}

} // namespace widgets
