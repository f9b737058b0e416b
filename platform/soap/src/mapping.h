#pragma once
// How a binding's tables and registrations map onto XML, for the writer, the reader, the
// envelope and the comparison alike: which class a value is, the namespace and name of a
// type and of a member, and the text a plain value is written as. Private to the runtime.

#include "soap/types.h"
#include "soap/xml.h"

#include <QString>

#include <string_view>
#include <vector>

namespace soap::detail {

// Deeper than this, an answer is refused and an object graph is taken for a cycle.
inline constexpr int kMaxDepth = 64;

inline QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

inline Error malformed(const QString& message) { return Error(Error::Malformed, message); }
inline Error marshal(const QString& message) { return Error(Error::Marshal, message); }

// The class of an object, decimal or date-time value; null for every other kind.
const ClassInfo* classOf(Kind kind, const TypeInfo* type);

// The class a type belongs to in XML: itself when registered, else the nearest registered
// class up its chain (an element class's type class, or what a test derives from).
const ClassInfo* registeredClass(const ClassInfo* c);

// Two classes are the same XML type when their chains end in the same type class.
const ClassInfo* rootClass(const ClassInfo* c);

QString classNamespace(const ClassInfo& c, const QString& fallback = {});
QString typeNamespace(const TypeInfo* t, const QString& fallback = {});
QString typeXmlName(const TypeInfo* t);

// The XML Schema name of a value kind, used for xsi:type and for the items of value arrays.
QString xsdName(Kind k);

// A property with the class that declares it: external names are registered on that class.
struct PropRef {
    const ClassInfo* decl;
    const PropertyInfo* p;
};

// Every property of a class, the base's first.
std::vector<PropRef> propertiesOf(const ClassInfo& c);

inline int flagsOf(const PropertyInfo& p) { return p.hasIndex ? p.flags : 0; }

// The external text of a property is either an element name or bracketed attributes
// (or a name followed by them).
QString memberName(const PropRef& r);
QString memberItemName(const PropRef& r);

// A repeated (unbounded) array member has no element of its own: each item is named by the
// member's item name, or by the member's name when it has none.
inline bool isRepeated(const PropertyInfo& p) { return p.kind == Kind::Array && (flagsOf(p) & Unbounded); }
QString repeatedName(const PropRef& r);

QString defaultItemName(const ArrayInfo& a);

QString formatDouble(double v);
// Throws Error(Marshal) for a value the enumeration does not name.
QString enumText(const EnumInfo& e, const void* field);
// Text of a value that is written as character data; empty for the other kinds.
QString scalarText(Kind kind, const TypeInfo* type, const void* addr);

} // namespace soap::detail
