// The report's model: page setup, bands and printables, and how a field reads as text.

#include "report/report.h"

#include "db/query.h"
#include "db/value.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace report {

// A hair of tolerance keeps a value that is whole in exact arithmetic from dropping a pixel
// to floating-point error.
int mmToPixels(double mm) { return static_cast<int>(std::floor(mmToPixelsExact(mm) + 1e-9)); }
double mmToPixelsExact(double mm) { return mm * 96.0 / 25.4; }

// ---------------------------------------------------------------- printables

Printable::~Printable() = default;

QFont TextPrintable::font() const
{
    if (font_) return *font_;
    if (band()) return band()->font();
    return QFont();
}

void TextPrintable::setBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    font_ = f;
}

// ---------------------------------------------------------------- bands

Band::~Band() = default;

int Band::width() const { return report_->printableWidth(); }

QFont Band::font() const { return font_ ? *font_ : report_->font; }

void Band::adopt(std::unique_ptr<Printable> p)
{
    p->left = printables_.empty() ? 1 : printablesRight() + 10;
    p->top = 0;
    p->band_ = this;
    printables_.push_back(std::move(p));
}

void Band::remove(Printable* p)
{
    auto it = std::find_if(printables_.begin(), printables_.end(), [p](const auto& o) { return o.get() == p; });
    if (it != printables_.end()) printables_.erase(it);
}

Printable* Band::find(const QString& n) const
{
    for (const auto& p : printables_)
        if (p->name == n) return p.get();
    return nullptr;
}

int Band::printablesRight() const
{
    int r = 0;
    for (const auto& p : printables_) r = std::max(r, p->right());
    return r;
}

// ---------------------------------------------------------------- report

Report::Report(QObject* parent)
    : QObject(parent)
{
    font = QFont(QStringLiteral("Arial"));
    font.setPointSizeF(10);
}

Report::~Report() = default;

int Report::printableWidth() const
{
    return mmToPixels(page_.pageWidthMm() - page_.leftMargin - page_.rightMargin);
}

int Report::printableHeight() const
{
    return mmToPixels(page_.pageHeightMm() - page_.topMargin - page_.bottomMargin);
}

Band* Report::addBand(BandKind kind, const QString& name, int height)
{
    auto b = std::unique_ptr<Band>(new Band(this, kind));
    b->name = name;
    b->height = height;
    bands_.push_back(std::move(b));
    return bands_.back().get();
}

Band* Report::findBand(BandKind kind) const
{
    for (const auto& b : bands_)
        if (b->kind() == kind) return b.get();
    return nullptr;
}

Printable* Report::findPrintable(const QString& name) const
{
    for (const auto& b : bands_)
        if (auto* p = b->find(name)) return p;
    return nullptr;
}

namespace {

QDateTime fromDayNumber(double day)
{
    int y, mo, d, h, mi, s;
    db::decodeDateTime(day, y, mo, d, h, mi, s);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

QString Report::defaultFieldText(const db::Field& f) const
{
    const db::Value& v = f.value();
    if (v.isNull()) return {};
    switch (f.dataType()) {
    case db::FieldType::Date:
        return fromDayNumber(v.asDateTime()).date().toString(dateFormat);
    case db::FieldType::Time:
        return fromDayNumber(v.asDateTime()).time().toString(timeFormat);
    case db::FieldType::DateTime: {
        const double day = v.asDateTime();
        const QDateTime dt = fromDayNumber(day);
        // Midnight is a plain date: the time is shown only when there is one.
        if (day == std::floor(day)) return dt.date().toString(dateFormat);
        return dt.toString(dateFormat + QLatin1Char(' ') + timeFormat);
    }
    case db::FieldType::Blob:
    case db::FieldType::Graphic:
    case db::FieldType::Bytes:
    case db::FieldType::VarBytes:
        return {};
    default:
        return QString::fromStdString(v.asString());
    }
}

// ---------------------------------------------------------------- layout helpers

QStringList Page::texts() const
{
    QStringList out;
    for (const auto& b : bands)
        for (const auto& it : b.items)
            if (it.source->isText()) out << it.text;
    return out;
}

QStringList Layout::texts(int page) const
{
    if (page < 0 || page >= static_cast<int>(pages.size())) return {};
    return pages[static_cast<std::size_t>(page)].texts();
}

const PlacedItem* Layout::find(int page, const QString& name) const
{
    if (page < 0 || page >= static_cast<int>(pages.size())) return nullptr;
    for (const auto& b : pages[static_cast<std::size_t>(page)].bands)
        for (const auto& it : b.items)
            if (it.source->name == name) return &it;
    return nullptr;
}

std::vector<const PlacedItem*> Layout::findAll(const QString& name) const
{
    std::vector<const PlacedItem*> out;
    for (const auto& pg : pages)
        for (const auto& b : pg.bands)
            for (const auto& it : b.items)
                if (it.source->name == name) out.push_back(&it);
    return out;
}

} // namespace report
