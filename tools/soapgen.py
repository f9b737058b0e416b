#!/usr/bin/env python3
"""Turns one binding description (services/bindings/*.binding) into the binding's typed C++
classes, their static tables, the registration code, and XML Schema files for its messages.

    soapgen.py DESCRIPTION OUT_DIR SCHEMA_DIR

Writes OUT_DIR/<file>.h and OUT_DIR/<file>.cpp (file = the description's base name) and
SCHEMA_DIR/<file>/*.xsd. The format is explained in services/bindings/README.md. Every error
names the description's file and line: a description that does not add up stops the build.
"""

import os
import re
import sys

XSD = "http://www.w3.org/2001/XMLSchema"
ENVELOPE = "http://schemas.xmlsoap.org/soap/envelope/"

# name -> (Kind, C++ type, is a value type under the data-contract rule, XSD type, array item name)
BUILTINS = {
    "string": ("String", "QString", False, "xs:string", "string"),
    "WideString": ("WideString", "QString", False, "xs:string", "string"),
    "Integer": ("Integer", "std::int32_t", True, "xs:int", "int"),
    "SmallInt": ("SmallInt", "std::int16_t", True, "xs:short", "short"),
    "Byte": ("Byte", "std::uint8_t", True, "xs:unsignedByte", "unsignedByte"),
    "Int64": ("Int64", "std::int64_t", True, "xs:long", "long"),
    "Double": ("Double", "double", True, "xs:double", "double"),
    "Boolean": ("Boolean", "bool", True, "xs:boolean", "boolean"),
    "TXSDecimal": ("Decimal", "soap::TXSDecimal*", True, "xs:decimal", "decimal"),
    "TXSDateTime": ("DateTime", "soap::TXSDateTime*", True, "xs:dateTime", "dateTime"),
    "Variant": ("Variant", "QVariant", False, "xs:anyType", "anyType"),
    "IXMLDocument": ("XmlDocument", "QString", False, "xs:anyType", "anyType"),
}

FLAG_BITS = {"optional": 1, "unbounded": 2, "nillable": 4, "unqualified": 8, "reference": 128}
MEMBER_REMARKS = {"required", "nillable", "nullable", "not-nillable"} | set(FLAG_BITS)

CPP_RESERVED = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t
char16_t char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern false
float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid typename
union unsigned using virtual void volatile wchar_t while xor xor_eq linux unix NULL TRUE FALSE EOF
signals slots emit foreach forever info staticInfo classInfo""".split())


class DescriptionError(Exception):
    pass


class Type:
    def __init__(self, kind, xml, cname, ns, line):
        self.kind = kind            # class | array | enum | namedstring
        self.xml = xml
        self.cname = cname
        self.ns = ns
        self.line = line
        self.element = None         # element class name (class)
        self.members = []           # (name, type name, remarks, line)
        self.item = None            # item type name (array)
        self.values = []            # enumeration values


class Operation:
    def __init__(self, name, params, result, line):
        self.name = name
        self.params = params        # (name, type name, remarks)
        self.result = result
        self.line = line


class Interface:
    def __init__(self, name, line):
        self.name = name
        self.line = line
        self.ns = None
        self.encoding = ""
        self.action = ""
        self.document = False
        self.guid = ""
        self.results = None
        self.methodflags = None
        self.ops = []


class Binding:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.members_mode = "datacontract"
        self.namespaces = {}
        self.interfaces = []
        self.types = []
        self.by_name = {}

    def fail(self, line, message):
        raise DescriptionError(f"{self.path}:{line}: {message}")

    def uri(self, line, words):
        """A namespace written as a name of the header, a quoted URI, or a name plus a suffix."""
        if not words:
            self.fail(line, "namespace missing")
        if words[0].startswith('"'):
            return unquote(self, line, " ".join(words))
        if words[0] not in self.namespaces:
            self.fail(line, f"unknown namespace name {words[0]}")
        return self.namespaces[words[0]] + "".join(words[1:])

    def add_type(self, t):
        for name in (t.cname, t.element):
            if name is None:
                continue
            if name in self.by_name or name in BUILTINS:
                self.fail(t.line, f"name {name} is declared twice")
            self.by_name[name] = t
        self.types.append(t)

    def find(self, name, line):
        if name in BUILTINS:
            return None
        t = self.by_name.get(name)
        if t is None:
            self.fail(line, f"unknown type {name}")
        return t


def unquote(b, line, text):
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        b.fail(line, f"expected a quoted text, got {text}")
    return text[1:-1]


def strip_comment(raw):
    out, quoted = [], False
    for ch in raw:
        if ch == '"':
            quoted = not quoted
        if ch == "#" and not quoted:
            break
        out.append(ch)
    return "".join(out).strip()


OPERATION_RE = re.compile(r"^operation\s+(\w+)\s*\((.*)\)\s*(?::\s*(\w+))?$")
MEMBER_RE = re.compile(r"^(\w+)\s*:\s*(\w+)\s*(.*)$")


def parse(path):
    b = Binding(path)
    iface = None
    types_ns = None
    current = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = strip_comment(raw)
            if not text:
                continue
            words = text.split()
            head = words[0]
            if head == "binding":
                b.name = words[1]
            elif head == "members":
                if words[1] not in ("datacontract", "explicit"):
                    b.fail(number, "members must be datacontract or explicit")
                b.members_mode = words[1]
            elif head == "namespace" and iface is None and types_ns is None:
                b.namespaces[words[1]] = unquote(b, number, " ".join(words[2:]))
            elif head == "interface":
                iface = Interface(words[1], number)
                b.interfaces.append(iface)
                types_ns, current = None, None
            elif head == "types":
                iface, current = None, None
                types_ns = b.uri(number, words[1:])
            elif iface is not None:
                parse_interface_line(b, iface, number, text, words)
            elif types_ns is not None:
                current = parse_type_line(b, types_ns, current, number, text, words)
            else:
                b.fail(number, f"unexpected line: {text}")
    if not b.name:
        b.fail(1, "the description names no binding")
    check(b)
    return b


def parse_interface_line(b, iface, number, text, words):
    head = words[0]
    if head == "namespace":
        iface.ns = b.uri(number, words[1:])
    elif head == "encoding":
        iface.encoding = unquote(b, number, " ".join(words[1:]))
    elif head == "action":
        rest = text[len("action"):].strip()
        if rest.startswith('"'):
            iface.action = unquote(b, number, rest)
        else:
            name, _, suffix = rest.partition(" ")
            iface.action = b.uri(number, [name]) + unquote(b, number, suffix)
    elif head == "style":
        if words[1] not in ("document", "rpc"):
            b.fail(number, "style must be document or rpc")
        iface.document = words[1] == "document"
    elif head == "guid":
        iface.guid = words[1]
    elif head == "results":
        iface.results = b.uri(number, words[1:])
    elif head == "methodflags":
        iface.methodflags = int(words[1])
    elif head == "operation":
        m = OPERATION_RE.match(text)
        if not m:
            b.fail(number, f"cannot read the operation: {text}")
        params = []
        for part in filter(None, (p.strip() for p in m.group(2).split(","))):
            pm = MEMBER_RE.match(part)
            if not pm:
                b.fail(number, f"cannot read the parameter: {part}")
            remarks = pm.group(3).split()
            for r in remarks:
                if r not in MEMBER_REMARKS:
                    b.fail(number, f"unknown remark {r}")
            params.append((pm.group(1), pm.group(2), remarks))
        iface.ops.append(Operation(m.group(1), params, m.group(3), number))
    else:
        b.fail(number, f"unexpected line in interface {iface.name}: {text}")


def parse_type_line(b, ns, current, number, text, words):
    head = words[0]
    if head in ("class", "array", "enum", "string"):
        xml = words[1].rstrip(":")
        rest = words[2:]
        cname = None
        element = None
        if rest and rest[0] == "as":
            cname = rest[1].rstrip(":")
            rest = rest[2:]
            if head == "class":
                if not rest or rest[0] != "/":
                    b.fail(number, "class ... as TypeClass / ElementClass")
                element = rest[1]
                rest = rest[2:]
        if head == "class":
            t = Type("class", xml, cname or xml + "2", ns, number)
            t.element = element or xml
            if rest:
                b.fail(number, f"unexpected text after the class: {' '.join(rest)}")
        elif head == "array":
            t = Type("array", xml, cname or xml, ns, number)
            if len(rest) != 2 or rest[0] != "of":
                b.fail(number, "array XmlName [as Name] of ItemType")
            t.item = rest[1]
        elif head == "enum":
            t = Type("enum", xml, cname or xml, ns, number)
            values = " ".join(rest)
            if values.startswith(":"):
                values = values[1:]
            t.values = values.split()
        else:
            t = Type("namedstring", xml, cname or xml, ns, number)
        b.add_type(t)
        return t if head == "class" else None
    m = MEMBER_RE.match(text)
    if m and current is not None:
        remarks = m.group(3).split()
        for r in remarks:
            if r not in MEMBER_REMARKS:
                b.fail(number, f"unknown remark {r}")
        current.members.append((m.group(1), m.group(2), remarks, number))
        return current
    b.fail(number, f"unexpected line: {text}")
    return None


def check(b):
    for t in b.types:
        if t.kind == "class":
            seen = set()
            for name, tname, _, line in t.members:
                if name in seen:
                    b.fail(line, f"member {name} twice in {t.cname}")
                seen.add(name)
                b.find(tname, line)
        elif t.kind == "array":
            b.find(t.item, t.line)
    for iface in b.interfaces:
        if iface.ns is None:
            b.fail(iface.line, f"interface {iface.name} has no namespace")
        names = set()
        for op in iface.ops:
            if op.name in names:
                b.fail(op.line, f"operation {op.name} twice")
            names.add(op.name)
            for _, tname, _ in op.params:
                b.find(tname, op.line)
            if op.result:
                b.find(op.result, op.line)


# ---------------------------------------------------------------------------------------------
# What each type means to XML and to C++

def kind_of(b, tname):
    if tname in BUILTINS:
        return BUILTINS[tname][0]
    t = b.by_name[tname]
    return {"class": "Object", "array": "Array", "enum": "Enum", "namedstring": "NamedString"}[t.kind]


def is_value(b, tname):
    if tname in BUILTINS:
        return BUILTINS[tname][2]
    return b.by_name[tname].kind == "enum"


def is_byte_array(b, tname):
    t = b.by_name.get(tname)
    return t is not None and t.kind == "array" and t.item == "Byte"


def item_xml_name(b, tname):
    if tname in BUILTINS:
        return BUILTINS[tname][4]
    return b.by_name[tname].xml


def member_flags(b, tname, remarks):
    """(flags, has index value) of a member or parameter."""
    if b.members_mode == "explicit":
        flags = 0
        for r in remarks:
            flags |= FLAG_BITS.get(r, 0)
        return flags, bool(remarks)
    optional = "required" not in remarks
    if is_value(b, tname):
        nillable = "nullable" in remarks or "nillable" in remarks
    else:
        nillable = "not-nillable" not in remarks
    return (1 if optional else 0) | (4 if nillable else 0), True


def scope(b):
    return "services::" + b.name.lower()


def qual(b, name):
    return f"::{scope(b)}::{name}"


def cpp_type(b, tname):
    if tname in BUILTINS:
        return BUILTINS[tname][1]
    t = b.by_name[tname]
    if t.kind == "class":
        return qual(b, t.cname) + "*"
    if t.kind == "namedstring":
        return "QString"
    return qual(b, t.cname)


def ident(name):
    return name + "_" if name in CPP_RESERVED else name


def type_info_ref(b, tname):
    if tname == "TXSDecimal":
        return "&soap::TXSDecimal::staticInfo"
    if tname == "TXSDateTime":
        return "&soap::TXSDateTime::staticInfo"
    if tname in BUILTINS:
        return "nullptr"
    # Qualified: the tables are written inside class scopes, where a member function may
    # bear the same name as a type of the binding.
    t = b.by_name[tname]
    if t.kind == "class":
        return f"&{qual(b, t.cname)}::staticInfo"
    if t.kind == "array":
        return f"&{qual(b, t.cname)}::info"
    return f"&{qual(b, t.cname)}_info"


def cstr(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---------------------------------------------------------------------------------------------
# C++

def getter_setter(b, name, tname, optional):
    ctype = cpp_type(b, tname)
    field = "F" + name
    mark = f" F{name}_Specified = true;" if optional else ""
    kind = kind_of(b, tname)
    if kind in ("String", "WideString", "Variant", "XmlDocument", "NamedString"):
        get = f"const {ctype}& {ident(name)}() const {{ return {field}; }}"
        put = f"void set{name}(const {ctype}& v) {{ {field} = v;{mark} }}"
    elif kind == "Array":
        get = f"const {ctype}& {ident(name)}() const {{ return {field}; }}"
        put = f"void set{name}({ctype} v) {{ {field} = std::move(v);{mark} }}"
    else:
        get = f"{ctype} {ident(name)}() const {{ return {field}; }}"
        put = f"void set{name}({ctype} v) {{ {field} = v;{mark} }}"
    lines = ["    " + get, "    " + put]
    if optional:
        lines.append(f"    bool {name}_Specified() const {{ return F{name}_Specified; }}")
    return lines


def field_decl(b, name, tname, optional):
    ctype = cpp_type(b, tname)
    init = "{}" if ctype.endswith("*") or kind_of(b, tname) in ("Integer", "SmallInt", "Byte", "Int64", "Double", "Boolean", "Enum") else ""
    lines = [f"    {ctype} F{name}{init};"]
    if optional:
        lines.append(f"    bool F{name}_Specified = false;")
    return lines


def param_decl(b, tname):
    ctype = cpp_type(b, tname)
    kind = kind_of(b, tname)
    if kind in ("String", "WideString", "Variant", "XmlDocument", "NamedString", "Array"):
        return f"const {ctype}&"
    return ctype


def result_decl(b, tname):
    return cpp_type(b, tname) if tname else "void"


def gen_header(b, base):
    out = []
    w = out.append
    w(f"// Generated from services/bindings/{base}.binding by tools/soapgen.py. Do not edit.")
    w("#pragma once")
    w("")
    w('#include "soap/client.h"')
    w('#include "soap/registry.h"')
    w('#include "soap/remotable.h"')
    w('#include "soap/types.h"')
    w("")
    w("#include <QString>")
    w("#include <QVariant>")
    w("")
    w("#include <cstdint>")
    w("#include <utility>")
    w("#include <vector>")
    w("")

    w(f"namespace {scope(b)} {{")
    w("")
    w("// Registers the binding's interfaces and types with the SOAP runtime; once per process.")
    w("void registerBinding();")
    w("// The same calls into the given registries (benchmarks and checks use fresh ones).")
    w("void registerInto(soap::InvokableRegistry& inv, soap::RemotableRegistry& rem);")
    w("extern const soap::BindingInfo bindingInfo;")
    w("")
    for t in b.types:
        if t.kind == "enum":
            values = ", ".join(ident(v) for v in t.values)
            w(f"enum class {t.cname} : int {{ {values} }};")
            w(f"extern const soap::EnumInfo {t.cname}_info;")
        elif t.kind == "namedstring":
            w(f"extern const soap::TypeInfo {t.cname}_info; // a string under a name of its own")
    w("")
    for t in b.types:
        if t.kind == "class":
            w(f"class {t.cname};")
            w(f"class {t.element};")
    w("")
    for t in b.types:
        if t.kind == "array":
            item = cpp_type(b, t.item)
            w(f"struct {t.cname} : std::vector<{item}> {{")
            w(f"    using std::vector<{item}>::vector;")
            w("    static const soap::ArrayInfo info;")
            w("};")
    w("")
    for t in b.types:
        if t.kind != "class":
            continue
        w(f"class {t.cname} : public soap::TRemotable {{")
        w("public:")
        w(f"    {t.cname}() = default;")
        owns = any(kind_of(b, m[1]) in ("Object", "Decimal", "DateTime") or
                   (kind_of(b, m[1]) == "Array" and b.by_name[m[1]].item in b.by_name and
                    b.by_name[b.by_name[m[1]].item].kind == "class") for m in t.members)
        w(f"    ~{t.cname}() override{';' if owns else ' = default;'}")
        for name, tname, remarks, _ in t.members:
            flags, _ = member_flags(b, tname, remarks)
            out.extend(getter_setter(b, name, tname, bool(flags & 1)))
        w("    const soap::ClassInfo& classInfo() const override;")
        w("    static const soap::ClassInfo staticInfo;")
        if t.members:
            w("")
            w("private:")
            w("    static const soap::PropertyInfo s_properties[];")
            for name, tname, remarks, _ in t.members:
                flags, _ = member_flags(b, tname, remarks)
                out.extend(field_decl(b, name, tname, bool(flags & 1)))
        w("};")
        w("")
        w(f"class {t.element} : public {t.cname} {{")
        w("public:")
        w("    const soap::ClassInfo& classInfo() const override;")
        w("    static const soap::ClassInfo staticInfo;")
        w("};")
        w("")
    for iface in b.interfaces:
        w(f"class {iface.name} : public soap::IInvokable {{")
        w("public:")
        for op in iface.ops:
            params = ", ".join(f"{param_decl(b, t)} {ident(n)}" for n, t, _ in op.params)
            w(f"    virtual {result_decl(b, op.result)} {op.name}({params}) = 0;")
        w("    static const soap::InterfaceInfo info;")
        w("};")
        w("")
        w(f"// {iface.name} over HTTP: each call sends the operation's request and returns its answer,")
        w("// which belongs to the caller. Errors are thrown as soap::Error.")
        w(f"class {iface.name}Client final : public {iface.name} {{")
        w("public:")
        w(f"    explicit {iface.name}Client(soap::Client client) : m_client(std::move(client)) {{}}")
        for op in iface.ops:
            params = ", ".join(f"{param_decl(b, t)} {ident(n)}" for n, t, _ in op.params)
            w(f"    {result_decl(b, op.result)} {op.name}({params}) override;")
        w("")
        w("private:")
        w("    soap::Client m_client;")
        w("};")
        w("")
    w(f"}} // namespace {scope(b)}")
    return "\n".join(out) + "\n"


def gen_source(b, base):
    out = []
    w = out.append
    w(f"// Generated from services/bindings/{base}.binding by tools/soapgen.py. Do not edit.")
    w(f'#include "{base}.h"')
    w("")
    w('#include "soap/ownership.h"')
    w('#include "soap/registry.h"')
    w("")
    w("#include <string_view>")
    w("")
    w(f"namespace {scope(b)} {{")
    w("")
    for t in b.types:
        if t.kind == "enum":
            if t.values:
                vals = ", ".join(cstr(v) for v in t.values)
                w(f"static const char* const {t.cname}_values[] = {{{vals}}};")
            values = f"{t.cname}_values" if t.values else "nullptr"
            w(f"const soap::EnumInfo {t.cname}_info = {{{{soap::TypeKind::Enumeration, {cstr(t.cname)}}}, {values}, {len(t.values)},")
            w(f"    [](const void* f) {{ return int(*static_cast<const {t.cname}*>(f)); }},")
            w(f"    [](void* f, int v) {{ *static_cast<{t.cname}*>(f) = {t.cname}(v); }}}};")
        elif t.kind == "namedstring":
            w(f"const soap::TypeInfo {t.cname}_info = {{soap::TypeKind::NamedString, {cstr(t.cname)}}};")
    w("")
    for t in b.types:
        if t.kind == "array":
            item_kind = kind_of(b, t.item)
            w(f"const soap::ArrayInfo {t.cname}::info = {{{{soap::TypeKind::Array, {cstr(t.cname)}}}, soap::Kind::{item_kind}, {type_info_ref(b, t.item)},")
            w(f"    [](const void* a) -> std::size_t {{ return static_cast<const {t.cname}*>(a)->size(); }},")
            w(f"    [](void* a, std::size_t n) {{ static_cast<{t.cname}*>(a)->resize(n); }},")
            w(f"    [](void* a, std::size_t i) -> void* {{ return &(*static_cast<{t.cname}*>(a))[i]; }},")
            w(f"    []() -> void* {{ return new {t.cname}; }},")
            if item_kind == "Object":
                w(f"    [](void* a) {{ auto* array = static_cast<{t.cname}*>(a); soap::freeArray(*array); delete array; }}}};")
            else:
                w(f"    [](void* a) {{ delete static_cast<{t.cname}*>(a); }}}};")
    w("")
    for t in b.types:
        if t.kind != "class":
            continue
        owned_arrays, owned_objects = [], []
        for name, tname, _, _ in t.members:
            k = kind_of(b, tname)
            if k in ("Object", "Decimal", "DateTime"):
                owned_objects.append(name)
            elif k == "Array":
                item = b.by_name[tname].item
                if item in b.by_name and b.by_name[item].kind == "class":
                    owned_arrays.append(name)
        if owned_arrays or owned_objects:
            w(f"{t.cname}::~{t.cname}()")
            w("{")
            for name in owned_arrays:
                w(f"    soap::freeArray(F{name});")
            for name in owned_objects:
                w(f"    soap::freeObject(F{name});")
            w("}")
            w("")
        if t.members:
            w(f"const soap::PropertyInfo {t.cname}::s_properties[] = {{")
            for name, tname, remarks, _ in t.members:
                flags, has_index = member_flags(b, tname, remarks)
                spec = (f"[](soap::TRemotable* o) -> bool* {{ return &static_cast<{t.cname}*>(o)->F{name}_Specified; }}"
                        if flags & 1 else "nullptr")
                w(f"    {{{cstr(name)}, soap::Kind::{kind_of(b, tname)}, {flags}, {'true' if has_index else 'false'}, {type_info_ref(b, tname)},")
                w(f"     [](soap::TRemotable* o) -> void* {{ return &static_cast<{t.cname}*>(o)->F{name}; }},")
                w(f"     {spec}}},")
            w("};")
        props = "s_properties" if t.members else "nullptr"
        for cname, base_ref, p, n in ((t.cname, "nullptr", props, len(t.members)),
                                      (t.element, f"&{t.cname}::staticInfo", "nullptr", 0)):
            w(f"const soap::ClassInfo {cname}::staticInfo = {{{{soap::TypeKind::Class, {cstr(cname)}}}, {base_ref}, {p}, {n},")
            w(f"    []() -> soap::TRemotable* {{ return new {cname}; }},")
            w(f"    [](const void* s) -> soap::TRemotable* {{ return *static_cast<{cname}* const*>(s); }},")
            w(f"    [](void* s, soap::TRemotable* v) {{ *static_cast<{cname}**>(s) = static_cast<{cname}*>(v); }}, false}};")
            w(f"const soap::ClassInfo& {cname}::classInfo() const {{ return staticInfo; }}")
        w("")
    for iface in b.interfaces:
        for op in iface.ops:
            if op.params:
                rows = ", ".join(f"{{{cstr(n)}, soap::Kind::{kind_of(b, t)}, {type_info_ref(b, t)}}}" for n, t, _ in op.params)
                w(f"static const soap::ParamInfo {iface.name}_{op.name}_params[] = {{{rows}}};")
        w(f"static const soap::MethodInfo {iface.name}_methods[] = {{")
        for op in iface.ops:
            params = f"{iface.name}_{op.name}_params" if op.params else "nullptr"
            rkind = kind_of(b, op.result) if op.result else "String"
            rtype = type_info_ref(b, op.result) if op.result else "nullptr"
            w(f"    {{{cstr(op.name)}, {params}, {len(op.params)}, soap::Kind::{rkind}, {rtype}}},")
        w("};")
        w(f"const soap::InterfaceInfo {iface.name}::info = {{{{soap::TypeKind::Interface, {cstr(iface.name)}}}, {cstr(iface.guid)}, {iface.name}_methods, {len(iface.ops)}}};")
        w("")
        for index, op in enumerate(iface.ops):
            params = ", ".join(f"{param_decl(b, t)} {ident(n)}" for n, t, _ in op.params)
            w(f"{result_decl(b, op.result)} {iface.name}Client::{op.name}({params})")
            w("{")
            if op.params:
                args = ", ".join(f"&{ident(n)}" for n, _, _ in op.params)
                w(f"    const void* const args[] = {{{args}}};")
            else:
                w("    const void* const* args = nullptr;")
            if op.result:
                rtype = cpp_type(b, op.result)
                init = "{}"
                w(f"    {rtype} result{init};")
                w(f"    m_client.invoke(info, {index}, args, &result);")
                w("    return result;")
            else:
                w(f"    m_client.invoke(info, {index}, args, nullptr);")
            w("}")
            w("")
    out.extend(gen_registration(b))
    w(f"}} // namespace {scope(b)}")
    return "\n".join(out) + "\n"


def param_entries(b, iface, op):
    """The parameter entries of one operation, as (name, info, flags)."""
    entries = []
    if iface.results is not None:
        for name, tname, remarks in op.params:
            t = b.by_name.get(tname)
            if t is not None and t.kind in ("class", "array", "enum"):
                info = f'[Namespace="{t.ns}"'
                if t.kind == "array" and not is_byte_array(b, tname):
                    info += f', ArrayItemName="{item_xml_name(b, t.item)}"'
                info += "]"
                flags = 0 if t.kind == "enum" or is_byte_array(b, tname) else 4
                entries.append((name, info, flags))
            elif tname in ("string", "WideString") or (t is not None and t.kind == "namedstring"):
                entries.append((name, "", 4))
            elif tname in ("Boolean", "TXSDecimal", "TXSDateTime") and "nillable" in remarks:
                entries.append((name, "", 4))
        entries.append((op.name + "Result", f'[Namespace="{iface.results}"]', 4))
    else:
        for name, tname, remarks in op.params:
            if remarks:
                flags, _ = member_flags_explicit(remarks)
                entries.append((name, "", flags))
    return entries


def member_flags_explicit(remarks):
    flags = 0
    for r in remarks:
        flags |= FLAG_BITS.get(r, 0)
    return flags, bool(remarks)


def sv(text):
    return cstr(text)


def gen_registration(b):
    out = []
    w = out.append
    w("namespace {")
    w("enum class Call : std::uint8_t { Method, Param, Class, Info, Prop };")
    w("struct Row {")
    w("    Call call;")
    w("    const soap::InterfaceInfo* iface;")
    w("    const soap::TypeInfo* type;")
    w("    std::string_view a, b, c;")
    w("    int flags;")
    w("};")
    w("")
    w("// One row per registry call, in the order the calls are made.")
    w("constexpr Row kRows[] = {")
    for iface in b.interfaces:
        for op in iface.ops:
            if iface.methodflags is not None:
                w(f"    {{Call::Method, &{iface.name}::info, nullptr, {sv(op.name)}, {sv('[ReturnName=' + chr(34) + op.name + 'Result' + chr(34) + ']')}, {{}}, {iface.methodflags}}},")
            for name, info, flags in param_entries(b, iface, op):
                w(f"    {{Call::Param, &{iface.name}::info, nullptr, {sv(op.name)}, {sv(name)}, {sv(info)}, {flags}}},")
    for t in b.types:
        if t.kind == "class":
            ext = t.xml if t.cname != t.xml else ""
            w(f"    {{Call::Class, nullptr, &{t.cname}::staticInfo, {sv(t.ns)}, {sv(t.xml)}, {sv(ext)}, 0}},")
            for name, tname, _, _ in t.members:
                mt = b.by_name.get(tname)
                if mt is not None and mt.kind == "array" and not is_byte_array(b, tname):
                    text = f'[ArrayItemName="{item_xml_name(b, mt.item)}"]'
                    w(f"    {{Call::Prop, nullptr, &{t.cname}::staticInfo, {sv(name)}, {sv(text)}, {{}}, 0}},")
            ext = t.xml if t.element != t.xml else ""
            w(f"    {{Call::Class, nullptr, &{t.element}::staticInfo, {sv(t.ns)}, {sv(t.xml)}, {sv(ext)}, 0}},")
        else:
            ext = t.xml if t.cname != t.xml else ""
            ref = type_info_ref(b, t.cname)
            w(f"    {{Call::Info, nullptr, {ref}, {sv(t.ns)}, {sv(t.xml)}, {sv(ext)}, 0}},")
    w("};")
    w("} // namespace")
    w("")
    ifaces = ", ".join(f"&{i.name}::info" for i in b.interfaces)
    w(f"static const soap::InterfaceInfo* const kInterfaces[] = {{{ifaces}}};")
    w("static const soap::TypeInfo* const kTypes[] = {")
    for t in b.types:
        if t.kind == "class":
            w(f"    &{t.cname}::staticInfo, &{t.element}::staticInfo,")
        else:
            w(f"    {type_info_ref(b, t.cname)},")
    w("};")
    ntypes = sum(2 if t.kind == "class" else 1 for t in b.types)
    w(f"const soap::BindingInfo bindingInfo = {{{cstr(b.name)}, kInterfaces, {len(b.interfaces)}, kTypes, {ntypes}}};")
    w("")
    w("void registerBinding()")
    w("{")
    w("    static bool registered = false;")
    w("    if (registered) return;")
    w("    registered = true;")
    w("    registerInto(soap::InvRegistry(), soap::RemClassRegistry());")
    w("}")
    w("")
    w("void registerInto(soap::InvokableRegistry& inv, soap::RemotableRegistry& rem)")
    w("{")
    for iface in b.interfaces:
        w(f"    inv.RegisterInterface(&{iface.name}::info, {sv(iface.ns)}, {sv(iface.encoding)}, \"\", \"\");")
        w(f"    inv.RegisterDefaultSOAPAction(&{iface.name}::info, {sv(iface.action)});")
        if iface.document:
            w(f"    inv.RegisterInvokeOptions(&{iface.name}::info, soap::ioDocument);")
    w("    for (const Row& r : kRows) {")
    w("        switch (r.call) {")
    w("        case Call::Method: inv.RegisterMethodInfo(r.iface, r.a, \"\", r.b, r.flags); break;")
    w("        case Call::Param: inv.RegisterParamInfo(r.iface, r.a, r.b, \"\", r.c, r.flags); break;")
    w("        case Call::Class:")
    w("            rem.RegisterXSClass(static_cast<const soap::ClassInfo*>(r.type), r.a, r.b, r.c, false, soap::ocDefault);")
    w("            break;")
    w("        case Call::Info: rem.RegisterXSInfo(r.type, r.a, r.b, r.c); break;")
    w("        case Call::Prop: rem.RegisterExternalPropName(r.type, r.a, r.b); break;")
    w("        }")
    w("    }")
    w("}")
    w("")
    return out


# ---------------------------------------------------------------------------------------------
# XML Schema

class SchemaSet:
    def __init__(self, b):
        self.b = b
        self.prefix = {}
        self.docs = {}          # uri -> list of lines (body)
        self.imports = {}       # uri -> set of uris

    def pfx(self, uri):
        if uri not in self.prefix:
            self.prefix[uri] = f"n{len(self.prefix)}"
        return self.prefix[uri]

    def body(self, uri):
        self.pfx(uri)
        self.docs.setdefault(uri, [])
        self.imports.setdefault(uri, set())
        return self.docs[uri]

    def ref(self, from_uri, tname):
        """The XSD type a member of type tname refers to, importing what it needs."""
        if tname in BUILTINS:
            return BUILTINS[tname][3]
        t = self.b.by_name[tname]
        if t.ns != from_uri:
            self.imports[from_uri].add(t.ns)
        return f"{self.pfx(t.ns)}:{t.xml}"


def element_xsd(name, tref, flags, unbounded=False):
    attrs = []
    if flags & 1:
        attrs.append('minOccurs="0"')
    if unbounded or flags & 2:
        attrs.append('maxOccurs="unbounded"')
    attrs.append(f'name="{name}"')
    if flags & 4:
        attrs.append('nillable="true"')
    if flags & 8:
        attrs.append('form="unqualified"')
    attrs.append(f'type="{tref}"')
    return f'<xs:element {" ".join(attrs)}/>'


def gen_schemas(b, out_dir):
    s = SchemaSet(b)
    emitted = set()
    for t in b.types:
        body = s.body(t.ns)
        if (t.ns, t.xml) in emitted:
            continue
        emitted.add((t.ns, t.xml))
        if t.kind == "class":
            body.append(f'  <xs:complexType name="{t.xml}">')
            body.append("    <xs:sequence>")
            for name, tname, remarks, _ in t.members:
                flags, _ = member_flags(b, tname, remarks)
                body.append("      " + element_xsd(name, s.ref(t.ns, tname), flags))
            body.append("    </xs:sequence>")
            body.append("  </xs:complexType>")
            body.append(f'  <xs:element name="{t.xml}" nillable="true" type="{s.pfx(t.ns)}:{t.xml}"/>')
        elif t.kind == "array":
            if t.item == "Byte":
                body.append(f'  <xs:simpleType name="{t.xml}"><xs:restriction base="xs:base64Binary"/></xs:simpleType>')
            else:
                value_items = t.item in BUILTINS and BUILTINS[t.item][2] or (
                    t.item in b.by_name and b.by_name[t.item].kind == "enum")
                body.append(f'  <xs:complexType name="{t.xml}">')
                body.append("    <xs:sequence>")
                flags = 1 | (0 if value_items else 4)
                body.append("      " + element_xsd(item_xml_name(b, t.item), s.ref(t.ns, t.item), flags, unbounded=True))
                body.append("    </xs:sequence>")
                body.append("  </xs:complexType>")
            body.append(f'  <xs:element name="{t.xml}" nillable="true" type="{s.pfx(t.ns)}:{t.xml}"/>')
        elif t.kind == "enum":
            body.append(f'  <xs:simpleType name="{t.xml}">')
            body.append('    <xs:restriction base="xs:string">')
            for v in t.values:
                body.append(f'      <xs:enumeration value="{v}"/>')
            body.append("    </xs:restriction>")
            body.append("  </xs:simpleType>")
        else:
            body.append(f'  <xs:simpleType name="{t.xml}"><xs:restriction base="xs:string"/></xs:simpleType>')
    for iface in b.interfaces:
        body = s.body(iface.ns)
        entries_unqualified = not iface.document
        for op in iface.ops:
            entries = {n: (info, flags) for n, info, flags in param_entries(b, iface, op)}
            body.append(f'  <xs:element name="{op.name}">')
            body.append("    <xs:complexType>")
            body.append("      <xs:sequence>")
            for name, tname, _ in op.params:
                flags = 1 | (entries.get(name, ("", 0))[1] & ~1)
                if entries_unqualified:
                    flags |= 8
                body.append("        " + element_xsd(name, s.ref(iface.ns, tname), flags))
            body.append("      </xs:sequence>")
            body.append("    </xs:complexType>")
            body.append("  </xs:element>")
            body.append(f'  <xs:element name="{op.name}Response">')
            body.append("    <xs:complexType>")
            body.append("      <xs:sequence>")
            if op.result:
                rflags = 1 | 4 | (8 if entries_unqualified else 0)
                body.append("        " + element_xsd(op.name + "Result", s.ref(iface.ns, op.result), rflags))
            body.append("      </xs:sequence>")
            body.append("    </xs:complexType>")
            body.append("  </xs:element>")

    folder = os.path.join(out_dir, os.path.splitext(os.path.basename(b.path))[0])
    os.makedirs(folder, exist_ok=True)
    files = {uri: f"{s.pfx(uri)}.xsd" for uri in s.docs}
    for uri, lines in s.docs.items():
        head = ['<?xml version="1.0" encoding="utf-8"?>',
                f'<xs:schema xmlns:xs="{XSD}" targetNamespace="{uri}" elementFormDefault="qualified"']
        for other, p in sorted(s.prefix.items(), key=lambda kv: kv[1]):
            head.append(f'           xmlns:{p}="{other}"')
        head[-1] += ">"
        for other in sorted(s.imports[uri]):
            head.append(f'  <xs:import namespace="{other}" schemaLocation="{files[other]}"/>')
        write(os.path.join(folder, files[uri]), "\n".join(head + lines + ["</xs:schema>"]) + "\n")
    env = ['<?xml version="1.0" encoding="utf-8"?>',
           f'<xs:schema xmlns:xs="{XSD}" xmlns:s="{ENVELOPE}" targetNamespace="{ENVELOPE}" elementFormDefault="qualified">']
    for uri in sorted(files):
        env.append(f'  <xs:import namespace="{uri}" schemaLocation="{files[uri]}"/>')
    env += [
        '  <xs:attribute name="encodingStyle" type="xs:anyURI"/>',
        '  <xs:element name="Envelope">',
        "    <xs:complexType>",
        "      <xs:sequence>",
        '        <xs:element name="Header" minOccurs="0">',
        '          <xs:complexType><xs:sequence><xs:any namespace="##any" processContents="lax" minOccurs="0" maxOccurs="unbounded"/></xs:sequence></xs:complexType>',
        "        </xs:element>",
        '        <xs:element name="Body">',
        "          <xs:complexType>",
        '            <xs:sequence><xs:any namespace="##other" processContents="strict" minOccurs="0" maxOccurs="unbounded"/></xs:sequence>',
        '            <xs:attribute ref="s:encodingStyle"/>',
        "          </xs:complexType>",
        "        </xs:element>",
        "      </xs:sequence>",
        '      <xs:anyAttribute namespace="##other" processContents="lax"/>',
        "    </xs:complexType>",
        "  </xs:element>",
        "</xs:schema>",
    ]
    write(os.path.join(folder, "envelope.xsd"), "\n".join(env) + "\n")


def write(path, text):
    # Leave an unchanged file alone so the build does not recompile what did not change.
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    description, out_dir, schema_dir = argv[1:]
    try:
        b = parse(description)
    except DescriptionError as e:
        print(f"soapgen: {e}", file=sys.stderr)
        return 1
    base = os.path.splitext(os.path.basename(description))[0]
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, base + ".h"), gen_header(b, base))
    write(os.path.join(out_dir, base + ".cpp"), gen_source(b, base))
    gen_schemas(b, schema_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
