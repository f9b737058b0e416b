#include "mapping.h"

#include "soap/registry.h"
#include "soap/remotable.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace soap::detail {

namespace {

void collectProperties(const ClassInfo& c, std::vector<PropRef>& out)
{
    if (c.base) collectProperties(*c.base, out);
    for (int i = 0; i < c.propertyCount; ++i) out.push_back(PropRef{&c, &c.properties[i]});
}

} // namespace

const ClassInfo* classOf(Kind kind, const TypeInfo* type)
{
    switch (kind) {
    case Kind::Object: return static_cast<const ClassInfo*>(type);
    case Kind::Decimal: return &TXSDecimal::staticInfo;
    case Kind::DateTime: return &TXSDateTime::staticInfo;
    default: return nullptr;
    }
}

const ClassInfo* registeredClass(const ClassInfo* c)
{
    for (const ClassInfo* k = c; k; k = k->base)
        if (RemClassRegistry().entry(k)) return k;
    return nullptr;
}

const ClassInfo* rootClass(const ClassInfo* c)
{
    while (c->base) c = c->base;
    return c;
}

QString classNamespace(const ClassInfo& c, const QString& fallback)
{
    if (const ClassInfo* r = registeredClass(&c)) return qs(RemClassRegistry().nameSpace(r));
    return fallback;
}

QString typeNamespace(const TypeInfo* t, const QString& fallback)
{
    if (!t) return fallback;
    if (t->typeKind == TypeKind::Class) return classNamespace(*static_cast<const ClassInfo*>(t), fallback);
    if (RemClassRegistry().entry(t)) return qs(RemClassRegistry().nameSpace(t));
    return fallback;
}

QString typeXmlName(const TypeInfo* t)
{
    if (t && t->typeKind == TypeKind::Class) {
        if (const ClassInfo* r = registeredClass(static_cast<const ClassInfo*>(t))) t = r;
    }
    return qs(RemClassRegistry().xmlName(t));
}

QString xsdName(Kind k)
{
    switch (k) {
    case Kind::String:
    case Kind::WideString:
    case Kind::NamedString: return QStringLiteral("string");
    case Kind::Integer: return QStringLiteral("int");
    case Kind::SmallInt: return QStringLiteral("short");
    case Kind::Byte: return QStringLiteral("unsignedByte");
    case Kind::Int64: return QStringLiteral("long");
    case Kind::Double: return QStringLiteral("double");
    case Kind::Boolean: return QStringLiteral("boolean");
    case Kind::Decimal: return QStringLiteral("decimal");
    case Kind::DateTime: return QStringLiteral("dateTime");
    case Kind::Array: return QStringLiteral("base64Binary");
    default: return QStringLiteral("anyType");
    }
}

std::vector<PropRef> propertiesOf(const ClassInfo& c)
{
    std::vector<PropRef> out;
    collectProperties(c, out);
    return out;
}

QString memberName(const PropRef& r)
{
    const std::string_view ext = RemClassRegistry().externalPropName(r.decl, r.p->name);
    const std::string_view name = ext.substr(0, std::min(ext.find('['), ext.size()));
    const QString n = qs(name).trimmed();
    return n.isEmpty() ? QString::fromUtf8(r.p->name) : n;
}

QString memberItemName(const PropRef& r)
{
    return qs(infoAttribute(RemClassRegistry().externalPropName(r.decl, r.p->name), "ArrayItemName"));
}

QString repeatedName(const PropRef& r)
{
    const QString item = memberItemName(r);
    return item.isEmpty() ? memberName(r) : item;
}

QString defaultItemName(const ArrayInfo& a)
{
    if (a.itemKind == Kind::Object || a.itemKind == Kind::Enum) return typeXmlName(a.itemType);
    return xsdName(a.itemKind);
}

QString formatDouble(double v)
{
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString enumText(const EnumInfo& e, const void* field)
{
    const int ordinal = e.get(field);
    if (!e.values || ordinal < 0 || ordinal >= e.valueCount)
        throw marshal(QStringLiteral("The enumeration %1 has no XML name for the value %2.")
                          .arg(QString::fromUtf8(e.name))
                          .arg(ordinal));
    return QString::fromUtf8(e.values[ordinal]);
}

QString scalarText(Kind kind, const TypeInfo* type, const void* addr)
{
    switch (kind) {
    case Kind::String:
    case Kind::WideString:
    case Kind::NamedString:
    case Kind::XmlDocument: return *static_cast<const QString*>(addr);
    case Kind::Integer: return QString::number(*static_cast<const std::int32_t*>(addr));
    case Kind::SmallInt: return QString::number(*static_cast<const std::int16_t*>(addr));
    case Kind::Byte: return QString::number(*static_cast<const std::uint8_t*>(addr));
    case Kind::Int64: return QString::number(qlonglong(*static_cast<const std::int64_t*>(addr)));
    case Kind::Double: return formatDouble(*static_cast<const double*>(addr));
    case Kind::Boolean: return *static_cast<const bool*>(addr) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Enum: return enumText(*static_cast<const EnumInfo*>(type), addr);
    default: return {};
    }
}

} // namespace soap::detail
