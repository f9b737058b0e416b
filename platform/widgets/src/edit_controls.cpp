#include "widgets/data_controls.h"
#include "widgets/exception_handler.h"

#include <QButtonGroup>
#include <QDate>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QRadioButton>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>
#include <string>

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
        if (isWholeNumberType(type)) return db::Value(static_cast<std::int64_t>(std::llround(d)));
        return db::Value(d);
    }
    if (db::isDateTimeType(type)) {
        QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime(QDate::fromString(t, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
        if (!dt.isValid()) throw std::runtime_error("'" + text.toStdString() + "' não é uma data válida.");
        const QDate d = dt.date();
        const QTime tm = dt.time();
        return db::Value::dateTime(db::encodeDateTime(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second()));
    }
    return db::Value(text.toStdString());
}

db::Value valueFromSetting(const QString& text, db::FieldType type)
{
    if (db::isNumericType(type)) return valueFromText(text, type);
    return db::Value(text.toStdString());
}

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

// ---------------------------------------------------------------- FieldLink

FieldLink::FieldLink(QObject* parent)
    : QObject(parent)
{
}

void FieldLink::setDataSource(DataSource* ds)
{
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
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (loading_) return;
        // Entering edit redisplays the field: the keystroke that started it must survive that.
        const QString typed = text();
        const int cursor = cursorPosition();
        bool ok = false;
        guarded(this, [&] { ok = link.dataSource() && link.dataSource()->edit(); });
        if (!ok) {
            show_();
            return;
        }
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
    setEnabled(f != nullptr || !link.dataSource());
    modified_ = false;
    loading_ = false;
}

void DBEdit::updateRecord()
{
    if (!modified_) return;
    db::Field* f = link.field();
    if (!f || !link.editing()) {
        modified_ = false;
        return;
    }
    const db::Value v = valueFromText(text(), f->dataType()); // a bad number keeps the text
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
    guarded(this, [this] { updateRecord(); });
    if (OnExit) guarded(this, [this] { OnExit(); });
}

// ---------------------------------------------------------------- DBMemo

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    connect(&link, &FieldLink::refresh, this, [this] {
        if (hasFocus() && link.editing() && document()->isModified()) return;
        loading_ = true;
        db::Field* f = link.field();
        setPlainText(f ? QString::fromStdString(f->asString()) : QString());
        document()->setModified(false);
        loading_ = false;
    });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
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
        setChecked(f && sameText(f->value(), valueChecked));
        setEnabled(f != nullptr || !link.dataSource());
        loading_ = false;
    });
    connect(this, &QCheckBox::clicked, this, [this](bool on) {
        if (loading_) return;
        guarded(this, [&] {
            db::Field* f = link.field();
            if (!f || !link.dataSource()->edit()) {
                emit link.refresh();
                return;
            }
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
            f->setValue(valueFromSetting(values_.value(id), f->dataType()));
        });
    });
}

void DBRadioGroup::setItems(const QStringList& captions, const QStringList& values)
{
    for (QAbstractButton* b : group_->buttons()) {
        group_->removeButton(b);
        delete b;
    }
    values_ = values;
    auto* grid = static_cast<QGridLayout*>(layout());
    // A radio group holds a handful of choices, and QButtonGroup and QGridLayout count in int.
    const int count = static_cast<int>(captions.size());
    const int perColumn = (count + std::max(1, columns) - 1) / std::max(1, columns);
    for (int i = 0; i < count; ++i) {
        auto* rb = new QRadioButton(captions[i], this);
        group_->addButton(rb, i);
        grid->addWidget(rb, perColumn ? i % perColumn : i, perColumn ? i / perColumn : 0);
    }
    show_();
}

QRadioButton* DBRadioGroup::button(int i) const { return static_cast<QRadioButton*>(group_->button(i)); }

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
    for (QAbstractButton* b : group_->buttons()) b->setChecked(group_->id(b) == index);
    group_->setExclusive(true);
    loading_ = false;
}

// ---------------------------------------------------------------- DBLookupComboBox

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
{
    connect(&link, &FieldLink::refresh, this, [this] { show_(); });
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

void DBLookupComboBox::reloadList()
{
    loading_ = true;
    clear();
    keys_.clear();
    db::Query* q = listSource ? listSource->dataSet() : nullptr;
    if (q && q->active()) {
        db::Field* key = q->findField(keyField.toStdString());
        db::Field* text = q->findField(listField.toStdString());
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

} // namespace widgets
