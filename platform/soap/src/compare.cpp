#include "mapping.h"

#include "soap/remotable.h"
#include "soap/types.h"
#include "soap/xml.h"

#include <cmath>

namespace soap {

// The runtime's own helpers, shared by its files.
using namespace detail;

namespace {

bool differ(QString* why, const QString& path, const QString& what)
{
    if (why) *why = path + QStringLiteral(": ") + what;
    return false;
}

bool sameObject(const TRemotable& a, const TRemotable& b, const QString& path, QString* why);

bool sameValue(Kind kind, const TypeInfo* type, const void* pa, const void* pb, const QString& path, QString* why)
{
    switch (kind) {
    case Kind::String:
    case Kind::WideString:
    case Kind::NamedString:
    case Kind::XmlDocument: {
        const auto& x = *static_cast<const QString*>(pa);
        const auto& y = *static_cast<const QString*>(pb);
        return x == y || differ(why, path, QStringLiteral("\"%1\" vs \"%2\"").arg(x, y));
    }
    case Kind::Integer:
    case Kind::SmallInt:
    case Kind::Byte:
    case Kind::Int64:
    case Kind::Boolean:
    case Kind::Enum: {
        const QString x = kind == Kind::Enum ? QString::number(static_cast<const EnumInfo*>(type)->get(pa))
                                             : scalarText(kind, type, pa);
        const QString y = kind == Kind::Enum ? QString::number(static_cast<const EnumInfo*>(type)->get(pb))
                                             : scalarText(kind, type, pb);
        return x == y || differ(why, path, x + QStringLiteral(" vs ") + y);
    }
    case Kind::Double: {
        const double x = *static_cast<const double*>(pa), y = *static_cast<const double*>(pb);
        if (x == y || (std::isnan(x) && std::isnan(y))) return true;
        return differ(why, path, formatDouble(x) + QStringLiteral(" vs ") + formatDouble(y));
    }
    case Kind::Variant: {
        const auto& x = *static_cast<const QVariant*>(pa);
        const auto& y = *static_cast<const QVariant*>(pb);
        if (x == y && x.isNull() == y.isNull()) return true;
        return differ(why, path, x.toString() + QStringLiteral(" vs ") + y.toString());
    }
    case Kind::Object:
    case Kind::Decimal:
    case Kind::DateTime: {
        const ClassInfo* cls = classOf(kind, type);
        const TRemotable* x = cls->load(pa);
        const TRemotable* y = cls->load(pb);
        if (!x || !y)
            return (!x && !y) || differ(why, path, x ? QStringLiteral("set vs null") : QStringLiteral("null vs set"));
        if (kind == Kind::Decimal) {
            const QString& dx = static_cast<const TXSDecimal*>(x)->DecimalString();
            const QString& dy = static_cast<const TXSDecimal*>(y)->DecimalString();
            return dx == dy || differ(why, path, dx + QStringLiteral(" vs ") + dy);
        }
        if (kind == Kind::DateTime) {
            const auto* tx = static_cast<const TXSDateTime*>(x);
            const auto* ty = static_cast<const TXSDateTime*>(y);
            return *tx == *ty || differ(why, path, tx->NativeToXS() + QStringLiteral(" vs ") + ty->NativeToXS());
        }
        return sameObject(*x, *y, path, why);
    }
    case Kind::Array: {
        const auto& a = *static_cast<const ArrayInfo*>(type);
        const std::size_t n = a.size(pa), m = a.size(pb);
        if (n != m) return differ(why, path, QStringLiteral("%1 items vs %2").arg(n).arg(m));
        for (std::size_t i = 0; i < n; ++i)
            if (!sameValue(a.itemKind, a.itemType, a.constAt(pa, i), a.constAt(pb, i),
                           path + QStringLiteral("[%1]").arg(i), why))
                return false;
        return true;
    }
    }
    return true;
}

bool sameObject(const TRemotable& a, const TRemotable& b, const QString& path, QString* why)
{
    const ClassInfo& ca = a.classInfo();
    const ClassInfo& cb = b.classInfo();
    if (rootClass(&ca) != rootClass(&cb))
        return differ(why, path,
                      QStringLiteral("%1 vs %2").arg(QString::fromUtf8(ca.name), QString::fromUtf8(cb.name)));
    for (const PropRef& r : propertiesOf(ca)) {
        const PropertyInfo& p = *r.p;
        const QString where = path + u'.' + QString::fromUtf8(p.name);
        if (p.constSpecified) {
            const bool sa = *p.constSpecified(&a), sb = *p.constSpecified(&b);
            if (sa != sb)
                return differ(why, where, sa ? QStringLiteral("set vs unset") : QStringLiteral("unset vs set"));
            if (!sa) continue;
        }
        if (!sameValue(p.kind, p.type, p.constField(&a), p.constField(&b), where, why))
            return false;
    }
    return true;
}

} // namespace

bool sameContent(const TRemotable& a, const TRemotable& b, QString* why)
{
    return sameObject(a, b, QString::fromUtf8(a.classInfo().name), why);
}

} // namespace soap
