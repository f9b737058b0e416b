#pragma once
// Data-aware controls: they show the current row of a query through a data source, follow
// its state, and write what the user types back into its fields.

#include "db/query.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include <functional>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace widgets {

class DataSource : public QObject, public db::DataSetObserver {
    Q_OBJECT
public:
    explicit DataSource(QObject* owner = nullptr, db::Query* dataSet = nullptr);
    ~DataSource() override;
    db::Query* dataSet() const { return dataSet_; }
    void setDataSet(db::Query* q);
    // Editing a control puts the dataset into edit first, as the user would expect.
    bool autoEdit = true;
    // Puts the dataset into edit when it browses a row; false when it cannot be edited.
    bool edit();

signals:
    void dataSetChanged(db::DataEvent ev, int row);

private:
    void dataSetEvent(db::Query& q, db::DataEvent ev, int row) override;
    db::Query* dataSet_ = nullptr;
};

// Binding of one control to one field; shared by the controls below.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent);
    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return ds_; }
    QString dataField;
    db::Field* field() const;
    bool editing() const;

signals:
    void refresh(); // the control should show the field again

private:
    DataSource* ds_ = nullptr;
};

class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    FieldLink link{this};
    std::function<void()> OnExit, OnEnter;
    // Writes the text typed so far into the field (the toolkit does it when focus leaves).
    void updateRecord();
    bool modified() const { return modified_; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void show_();
    bool modified_ = false;
    bool loading_ = false;
};

class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    FieldLink link{this};
    void updateRecord();

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool loading_ = false;
};

class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(const QString& caption, QWidget* parent = nullptr);
    FieldLink link{this};
    QString valueChecked = QStringLiteral("True");
    QString valueUnchecked = QStringLiteral("False");

private:
    bool loading_ = false;
};

// Radio group of values: each item stands for one value; a value that matches no item (or
// null) shows as nothing selected.
class DBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DBRadioGroup(const QString& caption, QWidget* parent = nullptr);
    FieldLink link{this};
    void setItems(const QStringList& captions, const QStringList& values);
    int itemIndex() const;
    QRadioButton* button(int i) const;
    int columns = 1;

private:
    void show_();
    QButtonGroup* group_;
    QStringList values_;
    bool loading_ = false;
};

// A combo box whose items come from a list data source (key and display fields) and whose
// chosen key is written into the data field.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    FieldLink link{this};
    DataSource* listSource = nullptr;
    QString keyField, listField;
    // Reads the list again (all its rows: lookup lists are short).
    void reloadList();

private:
    void show_();
    std::vector<db::Value> keys_;
    bool loading_ = false;
};

// ---------------------------------------------------------------- grid

struct GridColumnTitle {
    QString caption;
    Qt::Alignment alignment = Qt::AlignLeft;
};

class DBGrid;

struct GridColumn {
    QString fieldName;
    GridColumnTitle title;
    // Without a horizontal alignment of its own (the default) a column follows its field:
    // numbers to the right, everything else to the left. Any horizontal choice is kept.
    Qt::Alignment alignment = {};
    int width = 64;
    bool visible = true;
    DBGrid* grid = nullptr; // set by the grid that holds the column
    db::Query* dataSet() const;
    // How the values are shown, and printed: the column's own choice or its field's.
    Qt::Alignment displayAlignment() const;
};

// The grid's model over a query: rows are read from the query as the view scrolls to them
// (canFetchMore/fetchMore); nothing here sorts or counts the whole result.
// An alignment as item views take it (TextAlignmentRole), as a plain int. A QFlags value in a
// QVariant registers a metatype whose description lives in the library that made it; a host
// may unload this module and load it again while Qt's registry still points at the first
// copy, and the next such value would then read freed memory.
inline QVariant alignmentData(Qt::Alignment a) { return QVariant(static_cast<int>(a.toInt())); }

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);
    void setDataSource(DataSource* ds);
    void setColumns(const std::vector<GridColumn>* columns); // the grid's visible columns
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int visibleColumn(int section) const; // index into the grid's columns
    // The text of a value in a cell, an edit box and a printed listing: dates as dd/mm/yyyy,
    // numbers with a decimal comma, no thousands separator and no float noise.
    static QString displayText(const db::Value& v, db::FieldType type);
    // A column's alignment as chosen, or to the right for a numeric field when none is chosen.
    static Qt::Alignment alignmentFor(Qt::Alignment chosen, db::FieldType type);

private:
    void onDataSet(db::DataEvent ev, int row);
    // The query's field index behind a visible column (-1 when the query has no such field).
    int fieldIndex(db::Query& q, int section) const;
    DataSource* ds_ = nullptr;
    const std::vector<GridColumn>* columns_ = nullptr;
    std::vector<int> visible_;
    // Field indexes of the visible columns, looked up by name once rather than for every cell
    // painted. Dropped on every rebuild (the columns, the data source, the query opened or
    // closed) and looked up again at the first cell read while the query is open. A query
    // replaces its fields only as it opens, and it is closed until then, which the model has
    // heard: an index kept while the query is open belongs to the fields it was read from.
    mutable std::vector<int> fieldOf_;
    mutable bool fieldsResolved_ = false;
    int rows_ = 0;
    void rebuild();
};

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);
    void setDataSource(DataSource* ds);
    DataSource* dataSource() const { return ds_; }
    db::Query* dataSet() const;

    std::vector<GridColumn>& columns() { return columns_; }
    void addColumn(const GridColumn& c);
    void columnsChanged(); // after editing columns()

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r);
    int selectedIndex() const;      // index into columns()
    void setSelectedIndex(int i);

    std::function<void(GridColumn& column)> OnTitleClick;
    std::function<void()> OnDblClick;

    GridModel* gridModel() const { return model_; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    DataSource* ds_ = nullptr;
    GridModel* model_;
    std::vector<GridColumn> columns_;
    bool readOnly_ = false;
    bool syncing_ = false;
    bool settingWidths_ = false;
};

// The grid toolkit's table views, as the listing report sees them: columns with caption,
// field binding, width and visibility over a data controller's dataset.
class GridTableView : public QObject {
    Q_OBJECT
public:
    explicit GridTableView(QObject* parent = nullptr, bool banded = false) : QObject(parent), banded_(banded) {}
    struct Column {
        QString caption;
        QString fieldName;
        int width = 64;
        bool visible = true;
    };
    std::vector<Column> columns;
    db::Query* dataSet = nullptr; // the data controller's dataset
    bool banded() const { return banded_; }

private:
    bool banded_;
};

} // namespace widgets
