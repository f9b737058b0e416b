/*
 * Walks the static type tables of a binding and writes sample values straight into the fields they
 * describe. fillObject visits the properties of one object and setValue writes one value, each
 * calling the other for nested objects, with a falling depth to end the recursion. Arguments
 * applies the same machinery to a method's parameters and keeps the storage behind the pointers it
 * hands out. The values derive from a position number, so they are repeatable and differ between
 * neighbours.
 */
#include "soap_samples.h"

#include <QString>
#include <QVariant>

#include <cstddef>
#include <cstdint>

namespace samples {

namespace {

// Declared ahead because fillObject and setValue call each other.
void setValue(soap::Kind kind, const soap::TypeInfo* type, void* field, const Fill& how, int depth, int salt);

// The type must be the table of an enumeration, as the cast is unchecked. A true result is what
// makes the modulo by valueCount in setValue valid.
bool enumHasValues(const soap::TypeInfo* type)
{
    return static_cast<const soap::EnumInfo*>(type)->valueCount > 0;
}

// Whether a value of this kind can be sent at all: an enumeration with no known names cannot.
bool settable(soap::Kind kind, const soap::TypeInfo* type, int depth)
{
    if (kind == soap::Kind::Enum) return enumHasValues(type);
    if (kind == soap::Kind::Object) return depth > 0;
    if (kind == soap::Kind::Array) {
        auto* a = static_cast<const soap::ArrayInfo*>(type);
        // An array follows its items at the same depth: at depth 0 an array of objects is left
        // unset, while an array of strings is still filled.
        return settable(a->itemKind, a->itemType, depth);
    }
    return true;
}

void fillObject(soap::TRemotable& object, const Fill& how, int depth)
{
    int index = 0;
    soap::forEachProperty(object.classInfo(), [&](const soap::PropertyInfo& p) {
        // Counted before either return, so a skipped property still uses up its number. With
        // skipEvery 3, properties 3, 6 and 9 are left out and the fourth still gets salt 4.
        ++index;
        if (how.skipEvery > 0 && index % how.skipEvery == 0) return;
        if (!settable(p.kind, p.type, depth)) return;
        setValue(p.kind, p.type, p.field(&object), how, depth, index);
        // Only some properties have a flag; where there is one, it must agree with the value just
        // written.
        if (p.specified) *p.specified(&object) = true;
    });
}

// The field must point to storage of the C++ type that belongs to kind, since every cast here is
// unchecked. The salt varies the value.
void setValue(soap::Kind kind, const soap::TypeInfo* type, void* field, const Fill& how, int depth, int salt)
{
    switch (kind) {
    // Every fourth salt gives a null string, so empty text is covered as well as accents and
    // markup characters.
    case soap::Kind::String:
    case soap::Kind::WideString:
    case soap::Kind::NamedString:
        *static_cast<QString*>(field) = salt % 4 == 0 ? QString() : QStringLiteral("Água & <açúcar> %1").arg(salt);
        break;
    case soap::Kind::Integer: *static_cast<std::int32_t*>(field) = 1000 + salt; break;
    case soap::Kind::SmallInt: *static_cast<std::int16_t*>(field) = std::int16_t(-salt); break;
    // Stays within 200 to 249, which fits a byte and lies above the ASCII range.
    case soap::Kind::Byte: *static_cast<std::uint8_t*>(field) = std::uint8_t(200 + salt % 50); break;
    case soap::Kind::Int64: *static_cast<std::int64_t*>(field) = 9000000000LL + salt; break;
    case soap::Kind::Double: *static_cast<double*>(field) = 0.1 + salt; break;
    case soap::Kind::Boolean: *static_cast<bool*>(field) = salt % 2 == 1; break;
    case soap::Kind::Enum: {
        auto* e = static_cast<const soap::EnumInfo*>(type);
        // With three names, salt 4 picks index 1. Callers pass through settable first, which rules
        // out a count of zero.
        e->set(field, salt % e->valueCount);
        break;
    }
    case soap::Kind::Decimal: {
        // Padding to four digits keeps the zeros after the point: salt 7 gives
        // -1234567890123.0007.
        auto* d = new soap::TXSDecimal(QStringLiteral("-1234567890123.%1").arg(salt, 4, 10, QLatin1Char('0')));
        soap::TXSDecimal::staticInfo.store(field, d);
        break;
    }
    case soap::Kind::DateTime: {
        auto* t = new soap::TXSDateTime;
        // The day runs from 1 to 28, so the date is valid for any salt; salt 28 wraps to day 1.
        t->setDate(QDate(2026, 12, 1 + salt % 28));
        t->setTime(QTime(23, 59, 58, salt % 1000));
        // Odd salts carry an offset of minus three hours and even ones have none set, so both
        // forms occur.
        if (salt % 2) t->setOffsetMinutes(-180);
        soap::TXSDateTime::staticInfo.store(field, t);
        break;
    }
    case soap::Kind::Object: {
        auto* c = static_cast<const soap::ClassInfo*>(type);
        soap::TRemotable* o = c->create();
        // One level is used up here, so a class that contains itself still ends.
        fillObject(*o, how, depth - 1);
        c->store(field, o);
        break;
    }
    case soap::Kind::Array: {
        auto* a = static_cast<const soap::ArrayInfo*>(type);
        const std::size_t n = a->itemKind == soap::Kind::Byte ? 5 : 2;
        // Resizing comes first because the loop writes into existing items through at().
        a->resize(field, n);
        for (std::size_t i = 0; i < n; ++i) setValue(a->itemKind, a->itemType, a->at(field, i), how, depth, salt + int(i));
        break;
    }
    case soap::Kind::Variant: *static_cast<QVariant*>(field) = QVariant(QStringLiteral("v%1").arg(salt)); break;
    case soap::Kind::XmlDocument:
        *static_cast<QString*>(field) = QStringLiteral("<dados><linha id=\"%1\">ção</linha></dados>").arg(salt);
        break;
    }
}

} // namespace

void fill(soap::TRemotable& object, const Fill& how) { fillObject(object, how, how.depth); }

struct Arguments::Slot {
    // Raw room for any parameter value (a pointer, a number, an enumeration), written through
    // the type tables so it holds an object of the parameter's own C++ type.
    alignas(std::max_align_t) unsigned char raw[sizeof(std::int64_t) > sizeof(void*) ? sizeof(std::int64_t) : sizeof(void*)] = {};
    QString text;
    QVariant variant;
    soap::TRemotable* owned = nullptr;
    void* array = nullptr;
    const soap::ArrayInfo* arrayInfo = nullptr;

    // The array is released through its table, which knows the concrete type. The pointer kept in
    // raw is a second copy of owned and must not be freed again.
    ~Slot()
    {
        delete owned;
        if (array) arrayInfo->destroy(array);
    }
};

Arguments::Arguments(const soap::MethodInfo& method, const Fill& how)
{
    for (int i = 0; i < method.paramCount; ++i) {
        const soap::ParamInfo& p = method.params[i];
        // Each slot has its own heap block, so the addresses stored in m_ptrs stay valid when the
        // slot is moved or m_slots grows.
        auto slot = std::make_unique<Slot>();
        const void* ptr = slot->raw;
        switch (p.kind) {
        case soap::Kind::String:
        case soap::Kind::WideString:
        case soap::Kind::NamedString:
            slot->text = QStringLiteral("parâmetro %1 <&>").arg(i);
            ptr = &slot->text;
            break;
        case soap::Kind::Decimal:
        case soap::Kind::DateTime:
        case soap::Kind::Object: {
            auto* c = p.kind == soap::Kind::Decimal    ? &soap::TXSDecimal::staticInfo
                      : p.kind == soap::Kind::DateTime ? &soap::TXSDateTime::staticInfo
                                                       : static_cast<const soap::ClassInfo*>(p.type);
            slot->owned = c->create();
            if (p.kind == soap::Kind::Object) fill(*slot->owned, how);
            // The argument is the address of the pointer in raw, while owned keeps the object for
            // deletion.
            c->store(slot->raw, slot->owned);
            break;
        }
        case soap::Kind::Array: {
            slot->arrayInfo = static_cast<const soap::ArrayInfo*>(p.type);
            slot->array = slot->arrayInfo->create();
            setValue(p.kind, p.type, slot->array, how, how.depth, i);
            ptr = slot->array;
            break;
        }
        case soap::Kind::Variant:
            slot->variant = QVariant(QStringLiteral("valor %1").arg(i));
            ptr = &slot->variant;
            break;
        case soap::Kind::XmlDocument:
            slot->text = QStringLiteral("<dados/>");
            ptr = &slot->text;
            break;
        default:
            // A value that cannot be set leaves raw zeroed, but its pointer is still added, so
            // arguments stay aligned with the parameters.
            if (settable(p.kind, p.type, how.depth)) setValue(p.kind, p.type, slot->raw, how, how.depth, i);
            break;
        }
        m_ptrs.push_back(ptr);
        m_slots.push_back(std::move(slot));
    }
}

// Defined here because destroying the slots needs the complete Slot type, which the header only
// declares.
Arguments::~Arguments() = default;

} // namespace samples
