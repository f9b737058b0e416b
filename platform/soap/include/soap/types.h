#pragma once
// Static description of the types and interfaces a binding publishes. The generator writes
// these tables as constant data next to the typed classes, so nothing is parsed or built at
// load: registering a binding only hands addresses of these tables to the two registries.
//
// A type's identity is the address of its table: two bindings that both declare
// `RetornoOfboolean2` have two tables, hence two keys, and never meet in a registry.

#include <cstddef>
#include <cstdint>

namespace soap {

class TRemotable;

// Element flags of the registries (bit values, combined by OR).
enum ElementFlag : std::uint8_t {
    Optional = 1,    // the element may be absent
    Unbounded = 2,   // the element repeats
    Nillable = 4,    // the element may be present as nil
    Unqualified = 8, // written without namespace qualification
    Reference = 128,
};

// What a property, an array item, a parameter or a result holds, as far as XML cares.
enum class Kind : std::uint8_t {
    String,      // QString
    WideString,  // QString (RPC bindings)
    Integer,     // std::int32_t
    SmallInt,    // std::int16_t
    Byte,        // std::uint8_t
    Int64,       // std::int64_t
    Double,      // double
    Boolean,     // bool
    Enum,        // an enumeration of the binding; stored as its C++ enum, reached through EnumInfo
    Object,      // pointer to a remotable class of the binding, owned by the holder
    Decimal,     // TXSDecimal*, owned
    DateTime,    // TXSDateTime*, owned
    Array,       // a dynamic array type of the binding, held by value
    Variant,     // QVariant
    XmlDocument, // QString holding one XML element, written as it stands
    NamedString, // a named string type of the binding (QString)
};

enum class TypeKind : std::uint8_t { Class, Array, Enumeration, NamedString, Builtin, Interface };

// Common head of every static type table. `name` is the C++ (registered) name; the XML name
// and namespace are what the binding registers and are read back from RemClassRegistry.
struct TypeInfo {
    TypeKind typeKind;
    const char* name;
};

struct PropertyInfo {
    const char* name;
    Kind kind;
    // Element flags, kept as the property's index value; hasIndex is false for a property
    // declared without flags (the RPC bindings), which carries no index value at all.
    std::uint8_t flags;
    bool hasIndex;
    const TypeInfo* type;                 // Enum, Object, Decimal, DateTime, Array, NamedString
    // Each slot has a pair of accessors: the reader fills an object through the first, while
    // writing and comparing only look, through the second, at an object they were handed const.
    void* (*field)(TRemotable*);          // address of the F field
    const void* (*constField)(const TRemotable*);
    bool* (*specified)(TRemotable*);      // address of the _Specified flag; null when required
    const bool* (*constSpecified)(const TRemotable*); // null exactly when specified is
};

struct ClassInfo : TypeInfo {
    const ClassInfo* base;                // the type class of an element class; null otherwise
    const PropertyInfo* properties;       // own properties, in element order
    int propertyCount;
    TRemotable* (*create)();
    // An Object field or array slot holds a pointer to the concrete class; these read and
    // write such a slot through the common base without pretending the two pointer types alias.
    TRemotable* (*load)(const void* slot);
    void (*store)(void* slot, TRemotable* value);
    bool scalar;                          // TXSDecimal, TXSDateTime: text content, no members
};

struct EnumInfo : TypeInfo {
    const char* const* values;            // XML text of each value, in declaration order
    int valueCount;
    int (*get)(const void* field);
    void (*set)(void* field, int ordinal);
};

struct ArrayInfo : TypeInfo {
    Kind itemKind;
    const TypeInfo* itemType;             // class or enumeration of the items, else null
    std::size_t (*size)(const void* array);
    void (*resize)(void* array, std::size_t count);
    void* (*at)(void* array, std::size_t index); // address of the item's slot
    const void* (*constAt)(const void* array, std::size_t index);
    void* (*create)();                           // a new empty array, for generic callers
    void (*destroy)(void* array);                // frees the array (and the objects it owns)
};

// var parameters are sent and read back from the answer; out parameters are only read back.
enum class ParamDirection : std::uint8_t { In, Var, Out };

struct ParamInfo {
    const char* name;
    Kind kind;
    const TypeInfo* type;
    ParamDirection direction;
};

struct MethodInfo {
    const char* name;
    const ParamInfo* params;
    int paramCount;
    Kind resultKind;
    const TypeInfo* resultType;
};

// The base of every invokable interface a binding declares.
class IInvokable {
public:
    virtual ~IInvokable() = default;
};

struct InterfaceInfo : TypeInfo {
    const char* guid;
    const MethodInfo* methods;
    int methodCount;
};

// Everything one binding declares, for tools and checks that walk a binding as a whole.
struct BindingInfo {
    const char* name;
    const InterfaceInfo* const* interfaces;
    int interfaceCount;
    const TypeInfo* const* types; // classes (type and element), arrays, enumerations, named strings
    int typeCount;
};

// Every property of a class, the base's first (an element class adds none of its own).
template <class F>
void forEachProperty(const ClassInfo& c, F&& f)
{
    if (c.base) forEachProperty(*c.base, f);
    for (int i = 0; i < c.propertyCount; ++i) f(c.properties[i]);
}

} // namespace soap
