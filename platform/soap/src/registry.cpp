#include "soap/registry.h"
#include "soap/remotable.h"

#include <functional>

namespace soap {

namespace {
constexpr std::string_view kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
}

std::string_view infoAttribute(std::string_view info, std::string_view attribute)
{
    // Attributes look like  Name="value"  inside one or more [...] groups, separated by
    // commas or brackets; values hold no quotes.
    std::size_t pos = 0;
    while ((pos = info.find(attribute, pos)) != std::string_view::npos) {
        const bool startsName = pos == 0 || info[pos - 1] == '[' || info[pos - 1] == ' ' || info[pos - 1] == ',';
        const std::size_t eq = pos + attribute.size();
        if (startsName && eq + 1 < info.size() && info[eq] == '=' && info[eq + 1] == '"') {
            const std::size_t close = info.find('"', eq + 2);
            if (close == std::string_view::npos) return {};
            return info.substr(eq + 2, close - eq - 2);
        }
        pos = eq;
    }
    return {};
}

InvokableRegistry::Iface& InvokableRegistry::slot(const InterfaceInfo* type)
{
    auto [it, added] = m_ifaces.try_emplace(type);
    if (added) {
        it->second.entry.type = type;
        m_order.push_back(type);
    }
    return it->second;
}

void InvokableRegistry::RegisterInterface(const InterfaceInfo* type, std::string_view nameSpace,
                                          std::string_view encoding, std::string_view documentation,
                                          std::string_view externalName)
{
    InterfaceEntry& e = slot(type).entry;
    e.nameSpace = nameSpace;
    e.encoding = encoding;
    e.documentation = documentation;
    e.externalName = externalName;
}

void InvokableRegistry::RegisterDefaultSOAPAction(const InterfaceInfo* type, std::string_view action)
{
    slot(type).entry.soapAction = action;
}

void InvokableRegistry::RegisterInvokeOptions(const InterfaceInfo* type, TInvokeOption option)
{
    slot(type).entry.document = option == ioDocument;
}

void InvokableRegistry::RegisterMethodInfo(const InterfaceInfo* type, std::string_view method,
                                           std::string_view externalName, std::string_view info, int flags)
{
    slot(type).methods.push_back(MethodEntry{method, externalName, info, flags});
}

void InvokableRegistry::RegisterParamInfo(const InterfaceInfo* type, std::string_view method, std::string_view param,
                                          std::string_view externalName, std::string_view info, int flags)
{
    slot(type).params.push_back(ParamEntry{method, param, externalName, info, flags});
}

const InterfaceEntry* InvokableRegistry::interfaceEntry(const InterfaceInfo* type) const
{
    auto it = m_ifaces.find(type);
    return it == m_ifaces.end() ? nullptr : &it->second.entry;
}

const MethodEntry* InvokableRegistry::methodEntry(const InterfaceInfo* type, std::string_view method) const
{
    auto it = m_ifaces.find(type);
    if (it == m_ifaces.end()) return nullptr;
    for (const MethodEntry& m : it->second.methods)
        if (m.name == method) return &m;
    return nullptr;
}

const ParamEntry* InvokableRegistry::paramEntry(const InterfaceInfo* type, std::string_view method,
                                                std::string_view param) const
{
    auto it = m_ifaces.find(type);
    if (it == m_ifaces.end()) return nullptr;
    for (const ParamEntry& p : it->second.params)
        if (p.method == method && p.name == param) return &p;
    return nullptr;
}

const std::vector<MethodEntry>* InvokableRegistry::methods(const InterfaceInfo* type) const
{
    auto it = m_ifaces.find(type);
    return it == m_ifaces.end() ? nullptr : &it->second.methods;
}

const std::vector<ParamEntry>* InvokableRegistry::params(const InterfaceInfo* type) const
{
    auto it = m_ifaces.find(type);
    return it == m_ifaces.end() ? nullptr : &it->second.params;
}

std::vector<const InterfaceInfo*> InvokableRegistry::interfaces() const { return m_order; }

QString InvokableRegistry::soapAction(const InterfaceInfo* type, std::string_view method) const
{
    const InterfaceEntry* e = interfaceEntry(type);
    if (!e) return {};
    QString action = QString::fromUtf8(e->soapAction.data(), qsizetype(e->soapAction.size()));
    action.replace(QStringLiteral("%operationName%"), QString::fromUtf8(method.data(), qsizetype(method.size())));
    return action;
}

std::size_t RemotableRegistry::PropHash::operator()(const PropKey& k) const noexcept
{
    return std::hash<const void*>()(k.type) ^ (std::hash<std::string_view>()(k.property) << 1);
}

void RemotableRegistry::RegisterXSClass(const ClassInfo* type, std::string_view nameSpace, std::string_view name,
                                        std::string_view externalName, bool scalar, TObjectMultiRefOption multiRef)
{
    m_types[type] = ClassEntry{type, nameSpace, name, externalName, scalar, multiRef};
}

void RemotableRegistry::RegisterXSInfo(const TypeInfo* type, std::string_view nameSpace, std::string_view name,
                                       std::string_view externalName)
{
    m_types[type] = ClassEntry{type, nameSpace, name, externalName, false, ocDefault};
}

void RemotableRegistry::RegisterExternalPropName(const TypeInfo* type, std::string_view property,
                                                 std::string_view externalText)
{
    m_props[PropKey{type, property}] = externalText;
}

const ClassEntry* RemotableRegistry::entry(const TypeInfo* type) const
{
    auto it = m_types.find(type);
    return it == m_types.end() ? nullptr : &it->second;
}

std::string_view RemotableRegistry::xmlName(const TypeInfo* type) const
{
    const ClassEntry* e = entry(type);
    if (!e) return type ? std::string_view(type->name) : std::string_view();
    return e->externalName.empty() ? e->name : e->externalName;
}

std::string_view RemotableRegistry::nameSpace(const TypeInfo* type) const
{
    const ClassEntry* e = entry(type);
    return e ? e->nameSpace : std::string_view();
}

std::string_view RemotableRegistry::externalPropName(const TypeInfo* type, std::string_view property) const
{
    auto it = m_props.find(PropKey{type, property});
    return it == m_props.end() ? std::string_view() : it->second;
}

InvokableRegistry& InvRegistry()
{
    static InvokableRegistry r;
    return r;
}

RemotableRegistry& RemClassRegistry()
{
    static RemotableRegistry r;
    static const bool builtins = [] {
        r.RegisterXSClass(&TXSDecimal::staticInfo, kXsdNamespace, "decimal", {}, true);
        r.RegisterXSClass(&TXSDateTime::staticInfo, kXsdNamespace, "dateTime", {}, true);
        return true;
    }();
    (void)builtins;
    return r;
}

} // namespace soap
