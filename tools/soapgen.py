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


def parse_remarks(b, line, text):
    """Remark words after a type; `item "Name"` becomes the single word item=Name."""
    words = text.split()
    out = []
    i = 0
    while i < len(words):
        w = words[i]
        if w == "item":
            if i + 1 >= len(words):
                b.fail(line, "item needs a name")
            out.append("item=" + words[i + 1].strip('"'))
            i += 2
            continue
        if w not in MEMBER_REMARKS:
            b.fail(line, f"unknown remark {w}")
        out.append(w)
        i += 1
    return out


def item_of(remarks):
    for r in remarks:
        if r.startswith("item="):
            return r[5:]
    return None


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
        self.base = None            # the class an element line derives from


class Operation:
    def __init__(self, name, params, result, line):
        self.name = name
        self.params = params        # (name, type name, remarks, direction)
        self.result = result
        self.result_remarks = []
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
        self.returnname = None
        self.ops = []


class Binding:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.members_mode = "datacontract"
        self.paired = True          # each complex type as a type class and an element class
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


OPERATION_RE = re.compile(r"^operation\s+(\w+)\s*\((.*)\)\s*(?::\s*(\w+)(.*))?$")
MEMBER_RE = re.compile(r"^(\w+)\s*:\s*(\w+)\s*(.*)$")


def parse(path):
    b = Binding(path)
    iface = None
    types_ns = None
    current = None
    with open(path, encoding="utf-8") as f:
        lines = list(enumerate(f, 1))
    pending = None
    for number, raw in lines:
        text = strip_comment(raw)
        if not text:
            continue
        # An operation's parameter list may run over several lines until its parenthesis closes.
        if pending is not None:
            text = pending[1] + " " + text
            number = pending[0]
            pending = None
        if text.startswith("operation") and text.count("(") > text.count(")"):
            pending = (number, text)
            continue
        words = text.split()
        head = words[0]
        if head == "binding":
            b.name = words[1]
        elif head == "classes":
            if words[1] not in ("paired", "single"):
                b.fail(number, "classes must be paired or single")
            b.paired = words[1] == "paired"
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
    elif head == "returnname":
        iface.returnname = words[1]
    elif head == "operation":
        m = OPERATION_RE.match(text)
        if not m:
            b.fail(number, f"cannot read the operation: {text}")
        params = []
        for part in filter(None, (p.strip() for p in m.group(2).split(","))):
            direction = "In"
            for prefix, d in (("var ", "Var"), ("out ", "Out")):
                if part.startswith(prefix):
                    direction, part = d, part[len(prefix):].strip()
            pm = MEMBER_RE.match(part)
            if not pm:
                b.fail(number, f"cannot read the parameter: {part}")
            params.append((pm.group(1), pm.group(2), parse_remarks(b, number, pm.group(3)), direction))
        op = Operation(m.group(1), params, m.group(3), number)
        op.result_remarks = parse_remarks(b, number, m.group(4) or "")
        iface.ops.append(op)
    else:
        b.fail(number, f"unexpected line in interface {iface.name}: {text}")


def parse_type_line(b, ns, current, number, text, words):
    head = words[0]
    if head == "element":
        # element E of C: an element class of its own for class C (single-class bindings)
        if len(words) != 4 or words[2] != "of":
            b.fail(number, "element ElementClass of Class")
        base = b.by_name.get(words[3])
        if base is None or base.kind != "class":
            b.fail(number, f"{words[3]} is not a class declared above")
        t = Type("element", base.xml, words[1], ns, number)
        t.base = base.cname
        b.add_type(t)
        return None
    if head in ("class", "array", "enum", "string"):
        xml = words[1].rstrip(":")
        rest = words[2:]
        cname = None
        element = None
        if rest and rest[0] == "as":
            cname = rest[1].rstrip(":")
            rest = rest[2:]
            if head == "class" and b.paired:
                if not rest or rest[0] != "/":
                    b.fail(number, "class ... as TypeClass / ElementClass")
                element = rest[1]
                rest = rest[2:]
        if head == "class" and b.paired:
            t = Type("class", xml, cname or xml + "2", ns, number)
            t.element = element or xml
            if rest:
                b.fail(number, f"unexpected text after the class: {' '.join(rest)}")
        elif head == "class":
            t = Type("class", xml, cname or xml, ns, number)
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
        current.members.append((m.group(1), m.group(2), parse_remarks(b, number, m.group(3)), number))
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
            for _, tname, _, _ in op.params:
                b.find(tname, op.line)
            if op.result:
                b.find(op.result, op.line)


# ---------------------------------------------------------------------------------------------
# What each type means to XML and to C++

def kind_of(b, tname):
    if tname in BUILTINS:
        return BUILTINS[tname][0]
    t = b.by_name[tname]
    return {"class": "Object", "element": "Object", "array": "Array", "enum": "Enum", "namedstring": "NamedString"}[t.kind]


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
    if t.kind in ("class", "element"):
        return qual(b, tname) + "*"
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
    if t.kind in ("class", "element"):
        return f"&{qual(b, tname)}::staticInfo"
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


def param_decl(b, tname, direction="In"):
    ctype = cpp_type(b, tname)
    kind = kind_of(b, tname)
    if direction != "In":
        return f"{ctype}&"  # var and out parameters come back through the caller's variable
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
        if t.kind in ("class", "element"):
            w(f"class {t.cname};")
        if t.kind == "class" and t.element:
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
    def element_class(name, base):
        # An element class adds nothing to its type class but a table of its own.
        w(f"class {name} : public {base} {{")
        w("public:")
        w("    const soap::ClassInfo& classInfo() const override;")
        w("    static const soap::ClassInfo staticInfo;")
        w("};")
        w("")

    for t in b.types:
        if t.kind == "element":
            element_class(t.cname, t.base)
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
        if t.element:
            element_class(t.element, t.cname)
    for iface in b.interfaces:
        w(f"class {iface.name} : public soap::IInvokable {{")
        w("public:")
        for op in iface.ops:
            params = ", ".join(f"{param_decl(b, t, d)} {ident(n)}" for n, t, _, d in op.params)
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
            params = ", ".join(f"{param_decl(b, t, d)} {ident(n)}" for n, t, _, d in op.params)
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
            w(f"    [](const void* a, std::size_t i) -> const void* {{ return &(*static_cast<const {t.cname}*>(a))[i]; }},")
            w(f"    []() -> void* {{ return new {t.cname}; }},")
            if item_kind == "Object":
                w(f"    [](void* a) {{ auto* array = static_cast<{t.cname}*>(a); soap::freeArray(*array); delete array; }}}};")
            else:
                w(f"    [](void* a) {{ delete static_cast<{t.cname}*>(a); }}}};")
    w("")
    def class_info(cname, base_ref, props, count):
        w(f"const soap::ClassInfo {cname}::staticInfo = {{{{soap::TypeKind::Class, {cstr(cname)}}}, {base_ref}, {props}, {count},")
        w(f"    []() -> soap::TRemotable* {{ return new {cname}; }},")
        w(f"    [](const void* s) -> soap::TRemotable* {{ return *static_cast<{cname}* const*>(s); }},")
        w(f"    [](void* s, soap::TRemotable* v) {{ *static_cast<{cname}**>(s) = static_cast<{cname}*>(v); }}, false}};")
        w(f"const soap::ClassInfo& {cname}::classInfo() const {{ return staticInfo; }}")

    for t in b.types:
        if t.kind == "element":
            class_info(t.cname, f"&{t.base}::staticInfo", "nullptr", 0)
            w("")
            continue
        if t.kind != "class":
            continue
        owned_arrays, owned_objects = [], []
        for name, tname, _, _ in t.members:
            k = kind_of(b, tname)
            if k in ("Object", "Decimal", "DateTime"):
                owned_objects.append(name)
            elif k == "Array":
                item = b.by_name[tname].item
                if item in b.by_name and b.by_name[item].kind in ("class", "element"):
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
                if flags & 1:
                    presence = (f"[](soap::TRemotable* o) -> bool* {{ return &static_cast<{t.cname}*>(o)->F{name}_Specified; }},\n"
                                f"     [](const soap::TRemotable* o) -> const bool* {{ return &static_cast<const {t.cname}*>(o)->F{name}_Specified; }}")
                else:
                    presence = "nullptr, nullptr"
                w(f"    {{{cstr(name)}, soap::Kind::{kind_of(b, tname)}, {flags}, {'true' if has_index else 'false'}, {type_info_ref(b, tname)},")
                w(f"     [](soap::TRemotable* o) -> void* {{ return &static_cast<{t.cname}*>(o)->F{name}; }},")
                w(f"     [](const soap::TRemotable* o) -> const void* {{ return &static_cast<const {t.cname}*>(o)->F{name}; }},")
                w(f"     {presence}}},")
            w("};")
        class_info(t.cname, "nullptr", "s_properties" if t.members else "nullptr", len(t.members))
        if t.element:
            class_info(t.element, f"&{t.cname}::staticInfo", "nullptr", 0)
        w("")
    for iface in b.interfaces:
        for op in iface.ops:
            if op.params:
                rows = ", ".join(f"{{{cstr(n)}, soap::Kind::{kind_of(b, t)}, {type_info_ref(b, t)}, soap::ParamDirection::{d}}}"
                                 for n, t, _, d in op.params)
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
            params = ", ".join(f"{param_decl(b, t, d)} {ident(n)}" for n, t, _, d in op.params)
            w(f"{result_decl(b, op.result)} {iface.name}Client::{op.name}({params})")
            w("{")
            if op.params:
                args = ", ".join(f"&{ident(n)}" for n, _, _, _ in op.params)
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
        for name, tname, remarks, _ in op.params:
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
        # Only what the description spells out: parameters and a result written with remarks.
        for name, tname, remarks, _ in op.params:
            if remarks:
                flags, _ = member_flags_explicit(remarks)
                item = item_of(remarks)
                entries.append((name, f'[ArrayItemName="{item}"]' if item else "", flags))
        if op.result_remarks:
            flags, _ = member_flags_explicit(op.result_remarks)
            item = item_of(op.result_remarks)
            entries.append((return_name(iface, op), f'[ArrayItemName="{item}"]' if item else "", flags))
    return entries


def return_name(iface, op):
    return iface.returnname or op.name + "Result"


def member_flags_explicit(remarks):
    flags = 0
    for r in remarks:
        flags |= FLAG_BITS.get(r, 0)
    return flags, bool(remarks)


def sv(text):
    return cstr(text)


class TextPool:
    """Every string the registration passes, once each, in one block: rows then hold offsets
    instead of pointers, so they need no relocation when the library is loaded."""

    def __init__(self):
        self.text = []
        self.size = 0
        self.at = {}

    def __call__(self, value):
        if value not in self.at:
            self.at[value] = self.size
            self.text.append(value)
            self.size += len(value.encode("utf-8")) + 1
        return f"{{{self.at[value]}, {len(value.encode('utf-8'))}}}"


def gen_registration(b):
    out = []
    w = out.append
    pool = TextPool()
    type_index = {}
    for t in b.types:
        if t.kind in ("class", "element"):
            type_index[t.cname] = len(type_index)
            if t.element:
                type_index[t.element] = len(type_index)
        else:
            type_index[t.cname] = len(type_index)
    iface_index = {i.name: k for k, i in enumerate(b.interfaces)}

    rows = []
    for iface in b.interfaces:
        for op in iface.ops:
            k = iface_index[iface.name]
            if iface.methodflags is not None:
                info = '[ReturnName="' + return_name(iface, op) + '"]'
                rows.append(f"{{Call::Method, {k}, {iface.methodflags}, {pool(op.name)}, {pool(info)}, {pool('')}}}")
            for name, info, flags in param_entries(b, iface, op):
                rows.append(f"{{Call::Param, {k}, {flags}, {pool(op.name)}, {pool(name)}, {pool(info)}}}")
    for t in b.types:
        if t.kind in ("class", "element"):
            ext = t.xml if t.cname != t.xml else ""
            rows.append(f"{{Call::Class, {type_index[t.cname]}, 0, {pool(t.ns)}, {pool(t.xml)}, {pool(ext)}}}")
            for name, tname, remarks, _ in t.members:
                mt = b.by_name.get(tname)
                if b.members_mode == "datacontract":
                    item = item_xml_name(b, mt.item) if mt is not None and mt.kind == "array" and not is_byte_array(b, tname) else None
                else:
                    item = item_of(remarks)
                if item:
                    text = f'[ArrayItemName="{item}"]'
                    rows.append(f"{{Call::Prop, {type_index[t.cname]}, 0, {pool(name)}, {pool(text)}, {pool('')}}}")
            if t.element:
                ext = t.xml if t.element != t.xml else ""
                rows.append(f"{{Call::Class, {type_index[t.element]}, 0, {pool(t.ns)}, {pool(t.xml)}, {pool(ext)}}}")
        else:
            ext = t.xml if t.cname != t.xml else ""
            rows.append(f"{{Call::Info, {type_index[t.cname]}, 0, {pool(t.ns)}, {pool(t.xml)}, {pool(ext)}}}")

    ifaces = ", ".join(f"&{i.name}::info" for i in b.interfaces)
    w(f"static const soap::InterfaceInfo* const kInterfaces[] = {{{ifaces}}};")
    if b.types:
        w("static const soap::TypeInfo* const kTypes[] = {")
    for t in b.types:
        if t.kind in ("class", "element"):
            w(f"    &{t.cname}::staticInfo," + (f" &{t.element}::staticInfo," if t.element else ""))
        else:
            w(f"    {type_info_ref(b, t.cname)},")
    if b.types:
        w("};")
    types_ref = "kTypes" if b.types else "nullptr"
    w(f"const soap::BindingInfo bindingInfo = {{{cstr(b.name)}, kInterfaces, {len(b.interfaces)}, {types_ref}, {len(type_index)}}};")
    w("")
    if not rows:
        w("")
    w("namespace {")
    w("enum class Call : std::uint8_t { Method, Param, Class, Info, Prop };")
    w("struct Text {")
    w("    std::uint32_t at;")
    w("    std::uint32_t size;")
    w("};")
    w("struct Row {")
    w("    Call call;")
    w("    std::uint16_t target; // interface or type, by index")
    w("    std::uint8_t flags;")
    w("    Text a, b, c;")
    w("};")
    w("")
    w("// The registration's strings, each once, separated by NULs.")
    w("constexpr char kText[] =")
    chunk = []
    for value in pool.text:
        chunk.append(cstr(value)[:-1] + '\\0"')
    for k in range(0, len(chunk), 4):
        w("    " + " ".join(chunk[k:k + 4]))
    if not chunk:
        w('    ""')
    w("    ;")
    w("")
    w("// One row per registry call, in the order the calls are made.")
    if rows:
        w("constexpr Row kRows[] = {")
        for r in rows:
            w(f"    {r},")
        w("};")
    w("")
    if rows:
        w("std::string_view text(Text t) { return std::string_view(kText + t.at, t.size); }")
    w("} // namespace")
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
    if not rows:
        w("    (void)rem; // a binding without types or entries has nothing for it")
    for iface in b.interfaces:
        w(f"    inv.RegisterInterface(&{iface.name}::info, {sv(iface.ns)}, {sv(iface.encoding)}, \"\", \"\");")
        w(f"    inv.RegisterDefaultSOAPAction(&{iface.name}::info, {sv(iface.action)});")
        if iface.document:
            w(f"    inv.RegisterInvokeOptions(&{iface.name}::info, soap::ioDocument);")
    if rows:
        w("    for (const Row& r : kRows) {")
        w("        switch (r.call) {")
        w("        case Call::Method: inv.RegisterMethodInfo(kInterfaces[r.target], text(r.a), \"\", text(r.b), r.flags); break;")
        w("        case Call::Param:")
        w("            inv.RegisterParamInfo(kInterfaces[r.target], text(r.a), text(r.b), \"\", text(r.c), r.flags);")
        w("            break;")
        w("        case Call::Class:")
        w("            rem.RegisterXSClass(static_cast<const soap::ClassInfo*>(kTypes[r.target]), text(r.a), text(r.b), text(r.c),")
        w("                                false, soap::ocDefault);")
        w("            break;")
        w("        case Call::Info: rem.RegisterXSInfo(kTypes[r.target], text(r.a), text(r.b), text(r.c)); break;")
        w("        case Call::Prop: rem.RegisterExternalPropName(kTypes[r.target], text(r.a), text(r.b)); break;")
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
    # Operation wrappers and types may share a namespace; an operation's element wins the name.
    op_names = {(i.ns, op.name) for i in b.interfaces for op in i.ops} | {
        (i.ns, op.name + "Response") for i in b.interfaces for op in i.ops}
    for t in b.types:
        if t.kind == "element":
            continue
        body = s.body(t.ns)
        if (t.ns, t.xml) in emitted:
            continue
        emitted.add((t.ns, t.xml))
        if t.kind == "class":
            body.append(f'  <xs:complexType name="{t.xml}">')
            body.append("    <xs:sequence>")
            for name, tname, remarks, _ in t.members:
                flags, _ = member_flags(b, tname, remarks)
                mt = b.by_name.get(tname)
                if flags & 2 and mt is not None and mt.kind == "array":
                    # An unbounded array member has no wrapper: its items repeat in its place.
                    item = item_of(remarks) or name
                    body.append("      " + element_xsd(item, s.ref(t.ns, mt.item), flags))
                else:
                    body.append("      " + element_xsd(name, s.ref(t.ns, tname), flags))
            body.append("    </xs:sequence>")
            body.append("  </xs:complexType>")
            if (t.ns, t.xml) not in op_names:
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
    declared_ops = set()
    for iface in b.interfaces:
        body = s.body(iface.ns)
        entries_unqualified = not iface.document
        for op in iface.ops:
            # Interfaces of one namespace that declare the same operation share its element.
            if (iface.ns, op.name) in declared_ops:
                continue
            declared_ops.add((iface.ns, op.name))
            entries = {n: (info, flags) for n, info, flags in param_entries(b, iface, op)}
            body.append(f'  <xs:element name="{op.name}">')
            body.append("    <xs:complexType>")
            body.append("      <xs:sequence>")
            for name, tname, _, direction in op.params:
                if direction == "Out":
                    continue
                flags = 1 | (entries.get(name, ("", 0))[1] & ~1)
                if entries_unqualified:
                    flags |= 8
                body.append("        " + element_xsd(name, s.ref(iface.ns, tname), flags))
            body.append("      </xs:sequence>")
            body.append('      <xs:anyAttribute namespace="##other" processContents="lax"/>')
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
    # A binding spoken only in RPC style writes the members of its types unqualified.
    form = "qualified" if any(i.document for i in b.interfaces) else "unqualified"
    for uri, lines in s.docs.items():
        head = ['<?xml version="1.0" encoding="utf-8"?>',
                f'<xs:schema xmlns:xs="{XSD}" targetNamespace="{uri}" elementFormDefault="{form}"']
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
