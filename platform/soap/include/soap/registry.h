#pragma once
// The SOAP runtime's two registries. A binding fills them once, at load, from its static
// tables; afterwards they are only read. Every entry is keyed by the identity of the type
// (the address of its static table), never by its name.
//
// Strings handed to the Register* calls must outlive the registry: the generated code passes
// literals, which is what keeps registration down to a few pointer copies per entry.

#include "soap/types.h"

#include <QString>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace soap {

enum TInvokeOption : std::uint8_t { ioDefault = 0, ioDocument = 1 };
enum TObjectMultiRefOption : std::uint8_t { ocDefault = 0, ocMultiRef = 1 };

struct InterfaceEntry {
    const InterfaceInfo* type = nullptr;
    std::string_view nameSpace, encoding, documentation, externalName;
    std::string_view soapAction; // the default action pattern, `%operationName%` not expanded
    bool document = false;       // ioDocument
};

struct MethodEntry {
    std::string_view name, externalName, info;
    int flags = 0;
};

struct ParamEntry {
    std::string_view method, name, externalName, info;
    int flags = 0;
};

struct ClassEntry {
    const TypeInfo* type = nullptr;
    std::string_view nameSpace, name, externalName;
    bool scalar = false;
    TObjectMultiRefOption multiRef = ocDefault;
};

// Values of the bracketed attributes of an entry's extra information, e.g.
// `[Namespace="urn:x", ArrayItemName="int"]`.
std::string_view infoAttribute(std::string_view info, std::string_view attribute);

class InvokableRegistry {
public:
    void RegisterInterface(const InterfaceInfo* type, std::string_view nameSpace, std::string_view encoding,
                           std::string_view documentation, std::string_view externalName);
    void RegisterDefaultSOAPAction(const InterfaceInfo* type, std::string_view action);
    void RegisterInvokeOptions(const InterfaceInfo* type, TInvokeOption option);
    void RegisterMethodInfo(const InterfaceInfo* type, std::string_view method, std::string_view externalName,
                            std::string_view info, int flags);
    void RegisterParamInfo(const InterfaceInfo* type, std::string_view method, std::string_view param,
                           std::string_view externalName, std::string_view info, int flags);

    const InterfaceEntry* interfaceEntry(const InterfaceInfo* type) const;
    const MethodEntry* methodEntry(const InterfaceInfo* type, std::string_view method) const;
    const ParamEntry* paramEntry(const InterfaceInfo* type, std::string_view method, std::string_view param) const;
    // Every entry of the interface, in registration order.
    const std::vector<MethodEntry>* methods(const InterfaceInfo* type) const;
    const std::vector<ParamEntry>* params(const InterfaceInfo* type) const;
    std::vector<const InterfaceInfo*> interfaces() const; // in registration order
    // The interface's action pattern with `%operationName%` replaced by the operation's name.
    QString soapAction(const InterfaceInfo* type, std::string_view method) const;

private:
    struct Iface {
        InterfaceEntry entry;
        std::vector<MethodEntry> methods;
        std::vector<ParamEntry> params;
    };
    Iface& slot(const InterfaceInfo* type);
    std::unordered_map<const InterfaceInfo*, Iface> m_ifaces;
    std::vector<const InterfaceInfo*> m_order;
};

class RemotableRegistry {
public:
    void RegisterXSClass(const ClassInfo* type, std::string_view nameSpace, std::string_view name,
                         std::string_view externalName, bool scalar = false,
                         TObjectMultiRefOption multiRef = ocDefault);
    void RegisterXSInfo(const TypeInfo* type, std::string_view nameSpace, std::string_view name,
                        std::string_view externalName);
    void RegisterExternalPropName(const TypeInfo* type, std::string_view property, std::string_view externalText);

    const ClassEntry* entry(const TypeInfo* type) const;
    // The name a type goes by in XML: the external name when one was registered, else its name.
    std::string_view xmlName(const TypeInfo* type) const;
    std::string_view nameSpace(const TypeInfo* type) const;
    // The external text registered for a property, empty when none.
    std::string_view externalPropName(const TypeInfo* type, std::string_view property) const;
    std::size_t size() const { return m_types.size(); }

private:
    struct PropKey {
        const TypeInfo* type;
        std::string_view property;
        bool operator==(const PropKey&) const = default;
    };
    struct PropHash {
        std::size_t operator()(const PropKey& k) const noexcept;
    };
    std::unordered_map<const TypeInfo*, ClassEntry> m_types;
    std::unordered_map<PropKey, std::string_view, PropHash> m_props;
};

// The process's registries (one per copy of the runtime: a module that carries the runtime
// takes its registries with it when it is unloaded). The built-in XML Schema types are
// registered the first time either is asked for.
InvokableRegistry& InvRegistry();
RemotableRegistry& RemClassRegistry();

} // namespace soap
