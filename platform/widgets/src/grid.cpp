#include "widgets/data_controls.h"
#include "widgets/exception_handler.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace widgets {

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
    if (!std::isfinite(d)) return QString::fromStdString(db::Value(d).asString());
    char buf[48];
    // "-d.dddddddddddddde-xx": locale-free, unlike printf under the application's locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
    const std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
    const bool negative = s.front() == '-';
    const std::size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") return QStringLiteral("0");
    int exponent = 0;
    std::string_view exp = s.substr(e + 1);
    const bool negativeExponent = exp.front() == '-';
    if (exp.front() == '-' || exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    if (negativeExponent) exponent = -exponent;

    std::string out = negative ? "-" : "";
    if (exponent < 0) {
        out += "0," + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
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

void GridModel::setColumns(const std::vector<GridColumn>* columns)
{
    columns_ = columns;
    rebuild();
}

void GridModel::rebuild()
{
    beginResetModel();
    visible_.clear();
    if (columns_)
        for (std::size_t i = 0; i < columns_->size(); ++i)
            if ((*columns_)[i].visible) visible_.push_back(static_cast<int>(i));
    fieldOf_.clear();
    fieldsResolved_ = false;
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    rows_ = q && q->active() ? q->fetchedCount() : 0;
    endResetModel();
}

int GridModel::fieldIndex(db::Query& q, int section) const
{
    if (!fieldsResolved_) {
        fieldOf_.assign(visible_.size(), -1);
        for (std::size_t i = 0; i < visible_.size(); ++i) {
            const GridColumn& col = (*columns_)[static_cast<std::size_t>(visible_[i])];
            if (const db::Field* f = q.findField(col.fieldName.toStdString())) fieldOf_[i] = f->index();
        }
        fieldsResolved_ = true;
    }
    return section >= 0 && section < static_cast<int>(fieldOf_.size()) ? fieldOf_[static_cast<std::size_t>(section)] : -1;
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
    if (!q || !q->active() || !index.isValid() || index.row() >= rows_) return {};
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole) return {};
    const int c = visibleColumn(index.column());
    if (c < 0) return {};
    const int fi = fieldIndex(*q, index.column());
    const db::FieldType type = fi >= 0 ? q->field(fi).dataType() : db::FieldType::Unknown;
    if (role == Qt::TextAlignmentRole)
        return alignmentData(alignmentFor((*columns_)[static_cast<std::size_t>(c)].alignment, type) | Qt::AlignVCenter);
    if (fi < 0) return {};
    return displayText(q->valueAt(index.row(), fi), type);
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
    return !parent.isValid() && q && q->active() && !q->allFetched() && !WaitCursor::pumping();
}

void GridModel::fetchMore(const QModelIndex& parent)
{
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    if (parent.isValid() || !q || WaitCursor::pumping()) return;
    guarded(this, [&] { q->fetchMore(q->pageSize); });
}

void GridModel::onDataSet(db::DataEvent ev, int row)
{
    db::Query* q = ds_ ? ds_->dataSet() : nullptr;
    const int now = q && q->active() ? q->fetchedCount() : 0;
    switch (ev) {
    case db::DataEvent::RowsFetched:
        if (now > rows_) {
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
        if (q && q->recNo() >= 0 && !visible_.empty())
            emit dataChanged(index(q->recNo(), 0), index(q->recNo(), columnCount() - 1));
        break;
    case db::DataEvent::RecordChanged:
        if (row >= 0 && row < rows_ && !visible_.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
    case db::DataEvent::Scrolled:
    case db::DataEvent::StateChanged:
        break;
    default:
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
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const int c = model_->visibleColumn(section);
        if (c >= 0 && OnTitleClick) guarded(this, [&] { OnTitleClick(columns_[static_cast<std::size_t>(c)]); });
    });
    // A column the user widens keeps its new width, so what prints is what the screen shows.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int c = model_->visibleColumn(section);
        if (c >= 0 && !settingWidths_) columns_[static_cast<std::size_t>(c)].width = size;
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
        db::Query* q = dataSet();
        if (syncing_ || !cur.isValid() || !q || !q->active() || cur.row() == q->recNo()) return;
        syncing_ = true;
        guarded(this, [&] { q->moveTo(cur.row()); });
        syncing_ = false;
    });
}

void DBGrid::setDataSource(DataSource* ds)
{
    if (ds_) disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    model_->setDataSource(ds);
    if (ds_)
        connect(ds_, &DataSource::dataSetChanged, this, [this](db::DataEvent ev, int) {
            db::Query* q = dataSet();
            if (syncing_ || !q || !q->active()) return;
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

int DBGrid::selectedIndex() const { return std::max(0, model_->visibleColumn(currentIndex().column())); }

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
