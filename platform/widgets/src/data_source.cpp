#include "widgets/data_controls.h"

namespace widgets {

// ---------------------------------------------------------------- DataSource

DataSource::DataSource(QObject* owner, db::Query* dataSet)
    : QObject(owner)
{
    setDataSet(dataSet);
}

DataSource::~DataSource()
{
    if (dataSet_) dataSet_->removeObserver(this);
}

void DataSource::setDataSet(db::Query* q)
{
    if (dataSet_ == q) return;
    if (dataSet_) dataSet_->removeObserver(this);
    dataSet_ = q;
    if (dataSet_) dataSet_->addObserver(this);
    emit dataSetChanged(db::DataEvent::Opened, -1);
}

void DataSource::dataSetEvent(db::Query&, db::DataEvent ev, int row)
{
    if (ev == db::DataEvent::Destroyed) {
        dataSet_ = nullptr;
        emit dataSetChanged(db::DataEvent::Closed, -1);
        return;
    }
    emit dataSetChanged(ev, row);
}

bool DataSource::edit()
{
    if (!dataSet_ || !dataSet_->active()) return false;
    const auto st = dataSet_->state();
    if (st == db::DataSetState::Edit || st == db::DataSetState::Insert) return true;
    if (!autoEdit) return false;
    dataSet_->edit();
    return dataSet_->state() == db::DataSetState::Edit || dataSet_->state() == db::DataSetState::Insert;
}

} // namespace widgets
