#include "soap/xml.h"

#include "soap/registry.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace soap {

Error::Error(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), m_kind(kind) {}

namespace {

// Deeper than this, an answer is refused and an object graph is taken for a cycle.
constexpr int kMaxDepth = 64;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

Error malformed(const QString& message) { return Error(Error::Malformed, message); }
Error marshal(const QString& message) { return Error(Error::Marshal, message); }

const ClassInfo* classOf(Kind kind, const TypeInfo* type)
{
    switch (kind) {
    case Kind::Object: return static_cast<const ClassInfo*>(type);
    case Kind::Decimal: return &TXSDecimal::staticInfo;
    case Kind::DateTime: return &TXSDateTime::staticInfo;
    default: return nullptr;
    }
}

// The class a type belongs to in XML: itself when registered, else the nearest registered
// class up its chain (an element class's type class, or what a test derives from).
const ClassInfo* registeredClass(const ClassInfo* c)
{
    for (const ClassInfo* k = c; k; k = k->base)
        if (RemClassRegistry().entry(k)) return k;
    return nullptr;
}

// Two classes are the same XML type when their chains end in the same type class.
const ClassInfo* rootClass(const ClassInfo* c)
{
    while (c->base) c = c->base;
    return c;
}

QString classNamespace(const ClassInfo& c, const QString& fallback = {})
{
    if (const ClassInfo* r = registeredClass(&c)) return qs(RemClassRegistry().nameSpace(r));
    return fallback;
}

QString typeNamespace(const TypeInfo* t, const QString& fallback = {})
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

// The XML Schema name of a value kind, used for xsi:type and for the items of value arrays.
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

// A property with the class that declares it: external names are registered on that class.
struct PropRef {
    const ClassInfo* decl;
    const PropertyInfo* p;
};

void collectProperties(const ClassInfo& c, std::vector<PropRef>& out)
{
    if (c.base) collectProperties(*c.base, out);
    for (int i = 0; i < c.propertyCount; ++i) out.push_back(PropRef{&c, &c.properties[i]});
}

std::vector<PropRef> propertiesOf(const ClassInfo& c)
{
    std::vector<PropRef> out;
    collectProperties(c, out);
    return out;
}

int flagsOf(const PropertyInfo& p) { return p.hasIndex ? p.flags : 0; }

// The external text of a property is either an element name or bracketed attributes
// (or a name followed by them).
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

// A repeated (unbounded) array member has no element of its own: each item is named by the
// member's item name, or by the member's name when it has none.
bool isRepeated(const PropertyInfo& p) { return p.kind == Kind::Array && (flagsOf(p) & Unbounded); }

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

// Text of a value that is written as character data.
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

// ---------------------------------------------------------------------------------------
// Writing

// QXmlStreamWriter with the prefixes chosen here: each namespace is declared once, on the
// outermost element that needs it, under a readable prefix, and unqualified elements undo a
// default namespace in scope.
class XmlOut {
public:
    explicit XmlOut(QString* s) : m_w(s) {}

    void prefer(const QString& ns, const QString& prefix) { m_preferred.push_back({prefix, ns}); }

    void start(const QString& ns, const QString& local, bool asDefault = false)
    {
        const QString parentDefault = m_frames.empty() ? QString() : m_frames.back().defaultNs;
        m_frames.push_back(Frame{{}, parentDefault});
        Frame& f = m_frames.back();
        if (asDefault || ns.isEmpty()) {
            m_w.writeStartElement(local);
            if (ns != parentDefault) m_w.writeAttribute(QStringLiteral("xmlns"), ns);
            f.defaultNs = ns;
        } else if (ns == parentDefault) {
            m_w.writeStartElement(local);
        } else if (const QString* p = lookup(ns)) {
            m_w.writeStartElement(*p + u':' + local);
        } else {
            const QString prefix = freePrefix(ns);
            m_w.writeStartElement(prefix + u':' + local);
            bind(prefix, ns);
        }
    }

    // Declares ns on the open element unless a prefix for it is already in scope (or, for
    // the children to come, it is the default namespace).
    void declare(const QString& ns, bool forChildren = false)
    {
        if (ns.isEmpty() || (forChildren && ns == m_frames.back().defaultNs) || lookup(ns)) return;
        bind(freePrefix(ns), ns);
    }

    // A qualified name for an attribute or an attribute value (xsi:type), declaring the
    // namespace on the open element when needed.
    QString qname(const QString& ns, const QString& local)
    {
        if (ns.isEmpty()) return local;
        declare(ns);
        return *lookup(ns) + u':' + local;
    }

    void attribute(const QString& ns, const QString& local, const QString& value)
    {
        m_w.writeAttribute(qname(ns, local), value);
    }

    void text(const QString& t) { m_w.writeCharacters(t); }

    void end()
    {
        m_w.writeEndElement();
        m_frames.pop_back();
    }

    QXmlStreamWriter& writer() { return m_w; }

private:
    struct Binding {
        QString prefix, ns;
    };
    struct Frame {
        std::vector<Binding> bindings;
        QString defaultNs;
    };

    const QString* lookup(const QString& ns) const
    {
        for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f)
            for (const Binding& b : f->bindings)
                if (b.ns == ns) return &b.prefix;
        return nullptr;
    }

    bool prefixInUse(const QString& prefix) const
    {
        for (const Frame& f : m_frames)
            for (const Binding& b : f.bindings)
                if (b.prefix == prefix) return true;
        return false;
    }

    // Prefixes are never rebound in an inner scope, so a lookup by namespace is always right.
    QString freePrefix(const QString& ns) const
    {
        for (const Binding& b : m_preferred)
            if (b.ns == ns && !prefixInUse(b.prefix)) return b.prefix;
        for (int n = 1;; ++n) {
            const QString p = QStringLiteral("ns%1").arg(n);
            if (!prefixInUse(p)) return p;
        }
    }

    void bind(const QString& prefix, const QString& ns)
    {
        m_w.writeAttribute(QStringLiteral("xmlns:") + prefix, ns);
        m_frames.back().bindings.push_back({prefix, ns});
    }

    QXmlStreamWriter m_w;
    std::vector<Frame> m_frames;
    std::vector<Binding> m_preferred;
};

class Writer {
public:
    Writer(XmlOut& out, bool rpc) : m_out(out), m_rpc(rpc) {}

    // One element holding a value of the given kind; addr is the value's address (for
    // objects, decimals and date-times the address of the pointer). A string is never nil:
    // whether a QString is null or empty is seldom what its caller meant to say.
    void element(const QString& ns, const QString& name, Kind kind, const TypeInfo* type, const void* addr,
                 int flags, const QString& itemName)
    {
        switch (kind) {
        case Kind::Object:
        case Kind::Decimal:
        case Kind::DateTime: {
            const ClassInfo* cls = classOf(kind, type);
            const TRemotable* o = cls->load(addr);
            if (!o) {
                if (flags & Nillable) nil(ns, name);
                return;
            }
            m_out.start(ns, name);
            if (kind == Kind::Decimal) {
                typeAttribute(QString::fromLatin1(kXsdNs), xsdName(kind));
                m_out.text(static_cast<const TXSDecimal*>(o)->DecimalString());
            } else if (kind == Kind::DateTime) {
                typeAttribute(QString::fromLatin1(kXsdNs), xsdName(kind));
                m_out.text(static_cast<const TXSDateTime*>(o)->NativeToXS());
            } else {
                object(*o, *cls);
            }
            m_out.end();
            return;
        }
        case Kind::Array:
            array(ns, name, *static_cast<const ArrayInfo*>(type), addr, itemName, flags);
            return;
        case Kind::Variant:
            variant(ns, name, *static_cast<const QVariant*>(addr), flags);
            return;
        case Kind::XmlDocument:
            m_out.start(ns, name);
            xmlDocument(*static_cast<const QString*>(addr));
            m_out.end();
            return;
        default:
            break;
        }
        const QString text = scalarText(kind, type, addr);
        m_out.start(ns, name);
        if (kind == Kind::Enum) typeAttribute(typeNamespace(type), typeXmlName(type));
        else typeAttribute(QString::fromLatin1(kXsdNs), xsdName(kind));
        m_out.text(text);
        m_out.end();
    }

    // The members of an object, inside its element (already open).
    void object(const TRemotable& o, const ClassInfo& declared)
    {
        if (++m_depth > kMaxDepth)
            throw marshal(QStringLiteral("Objects nested deeper than %1 levels (an object that holds itself?).")
                              .arg(kMaxDepth));
        const ClassInfo& cls = o.classInfo();
        const QString ns = classNamespace(cls, classNamespace(declared, std::exchange(entryNs, QString())));
        if (m_rpc) {
            const ClassInfo* r = registeredClass(&cls);
            if (r) typeAttribute(ns, qs(RemClassRegistry().xmlName(r)));
        } else {
            m_out.declare(ns, true);
        }
        auto* mo = const_cast<TRemotable*>(&o); // the tables' accessors take a plain pointer; nothing is changed
        for (const PropRef& r : propertiesOf(cls)) {
            const PropertyInfo& p = *r.p;
            if (p.specified && !*p.specified(mo)) continue;
            const int flags = flagsOf(p);
            const QString memberNs = m_rpc || (flags & Unqualified) ? QString() : ns;
            if (isRepeated(p)) {
                const auto& a = *static_cast<const ArrayInfo*>(p.type);
                void* arr = p.field(mo);
                const QString itemName = repeatedName(r);
                for (std::size_t i = 0, n = a.size(arr); i < n; ++i)
                    element(memberNs, itemName, a.itemKind, a.itemType, a.at(arr, i), flags & ~Unbounded, QString());
                continue;
            }
            element(memberNs, memberName(r), p.kind, p.type, p.field(mo), flags, memberItemName(r));
        }
        --m_depth;
    }

    void nil(const QString& ns, const QString& name)
    {
        m_out.start(ns, name);
        m_out.attribute(QString::fromLatin1(kXsiNs), QStringLiteral("nil"), QStringLiteral("true"));
        m_out.end();
    }

    // The namespace a parameter's entry names: where the parameter's own type is not registered,
    // its members or items go there.
    QString entryNs;

private:
    void typeAttribute(const QString& ns, const QString& local)
    {
        if (m_rpc) m_out.attribute(QString::fromLatin1(kXsiNs), QStringLiteral("type"), m_out.qname(ns, local));
    }

    QString rpcItemType(const ArrayInfo& a)
    {
        switch (a.itemKind) {
        case Kind::Object:
        case Kind::Enum: return m_out.qname(typeNamespace(a.itemType), typeXmlName(a.itemType));
        case Kind::Array: return m_out.qname(QString::fromLatin1(kEncodingNs), QStringLiteral("Array"));
        default: return m_out.qname(QString::fromLatin1(kXsdNs), xsdName(a.itemKind));
        }
    }

    void array(const QString& ns, const QString& name, const ArrayInfo& a, const void* addr, QString itemName,
               int flags)
    {
        auto* arr = const_cast<void*>(addr); // `at` hands out slots for reading and writing alike
        const std::size_t n = a.size(addr);
        m_out.start(ns, name);
        if (a.itemKind == Kind::Byte) {
            QByteArray bytes;
            bytes.reserve(qsizetype(n));
            for (std::size_t i = 0; i < n; ++i) bytes.append(char(*static_cast<const std::uint8_t*>(a.at(arr, i))));
            typeAttribute(QString::fromLatin1(kXsdNs), QStringLiteral("base64Binary"));
            m_out.text(QString::fromLatin1(bytes.toBase64()));
            m_out.end();
            return;
        }
        QString itemNs;
        if (m_rpc) {
            const QString enc = QString::fromLatin1(kEncodingNs);
            typeAttribute(enc, QStringLiteral("Array"));
            m_out.attribute(enc, QStringLiteral("arrayType"), rpcItemType(a) + QStringLiteral("[%1]").arg(n));
            itemName = QStringLiteral("item");
        } else {
            // A schema that leaves its local elements unqualified leaves them all so: the items
            // of an unqualified element are unqualified too.
            if (!(flags & Unqualified)) itemNs = typeNamespace(&a, entryNs);
            m_out.declare(itemNs, true);
            if (itemName.isEmpty()) itemName = defaultItemName(a);
        }
        entryNs.clear();
        for (std::size_t i = 0; i < n; ++i)
            element(itemNs, itemName, a.itemKind, a.itemType, a.at(arr, i), Nillable, QString());
        m_out.end();
    }

    void variant(const QString& ns, const QString& name, const QVariant& v, int flags)
    {
        if (v.isNull()) {
            if (flags & Nillable) nil(ns, name);
            return;
        }
        QString type = QStringLiteral("string");
        QString text;
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            type = QStringLiteral("boolean");
            text = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            break;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            type = QStringLiteral("int");
            text = QString::number(v.toInt());
            break;
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Long:
            type = QStringLiteral("long");
            text = QString::number(v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            type = QStringLiteral("double");
            text = formatDouble(v.toDouble());
            break;
        case QMetaType::QDateTime:
            type = QStringLiteral("dateTime");
            text = TXSDateTime(v.toDateTime()).NativeToXS();
            break;
        default:
            text = v.toString();
            break;
        }
        m_out.start(ns, name);
        // A variant says what it holds in both styles: the reader has nothing else to go by.
        m_out.attribute(QString::fromLatin1(kXsiNs), QStringLiteral("type"),
                        m_out.qname(QString::fromLatin1(kXsdNs), type));
        m_out.text(text);
        m_out.end();
    }

    void xmlDocument(const QString& xml)
    {
        if (xml.trimmed().isEmpty()) return;
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            const auto t = r.readNext();
            switch (t) {
            case QXmlStreamReader::StartElement:
                // Through our own writer, not token by token: an element of the document in no
                // namespace must say so (xmlns="") when it lands under a default namespace of
                // the message, or it would silently change namespace.
                m_out.start(r.namespaceUri().toString(), r.name().toString());
                for (const QXmlStreamAttribute& a : r.attributes())
                    m_out.attribute(a.namespaceUri().toString(), a.name().toString(), a.value().toString());
                break;
            case QXmlStreamReader::EndElement: m_out.end(); break;
            case QXmlStreamReader::Characters: m_out.text(r.text().toString()); break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction: m_out.writer().writeCurrentToken(r); break;
            default: break;
            }
        }
        if (r.hasError())
            throw marshal(QStringLiteral("An XML document member is not well-formed: %1").arg(r.errorString()));
    }

    XmlOut& m_out;
    bool m_rpc;
    int m_depth = 0;
};

enum class Charset { Utf8, Latin1 };

Charset charsetOf(std::string_view encoding)
{
    const QString e = qs(encoding).trimmed().toLower();
    if (e.isEmpty() || e == u"utf-8" || e == u"utf8") return Charset::Utf8;
    if (e == u"iso-8859-1" || e == u"iso8859-1" || e == u"latin1" || e == u"latin-1") return Charset::Latin1;
    throw marshal(QStringLiteral("The encoding \"%1\" is not supported; use utf-8 or ISO-8859-1.").arg(qs(encoding)));
}

// Latin-1 bytes of the document; characters beyond it become character references, which
// is valid in every place this writer puts text (names are ASCII).
QByteArray encodeLatin1(const QString& s)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), s[++i].unicode());
        if (c < 0x100) out.append(char(c));
        else out.append("&#" + QByteArray::number(uint(c)) + ';');
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Reading

// Copies elements read from a message into a text of their own (a document member, a fault's
// detail). Token by token (writeCurrentToken) the copy would depend on the Qt release: some
// repeat every declaration the reader saw, xmlns="" included, others drop an undone default
// namespace. Here a declaration is written where the copy needs it and nowhere else: the
// element's and its attributes' prefixes (and the default namespace) mean in the copy what
// they meant in the message, the element's own declarations stay (a QName in a value may use
// them), and one the copy already has in scope, or xmlns="" where no default is in scope, is
// left out.
class XmlCopy {
public:
    explicit XmlCopy(QString* s) : m_w(s) {}

    // Writes the reader's current token.
    void token(const QXmlStreamReader& r)
    {
        switch (r.tokenType()) {
        case QXmlStreamReader::StartElement: start(r); break;
        case QXmlStreamReader::EndElement:
            m_w.writeEndElement();
            m_scopes.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (r.isCDATA()) m_w.writeCDATA(r.text().toString());
            else m_w.writeCharacters(r.text().toString());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction: m_w.writeCurrentToken(r); break;
        default: break;
        }
    }

private:
    void start(const QXmlStreamReader& r)
    {
        m_w.writeStartElement(r.qualifiedName().toString());
        m_scopes.emplace_back();
        need(r.prefix().toString(), r.namespaceUri().toString());
        const QXmlStreamAttributes attributes = r.attributes();
        for (const QXmlStreamAttribute& a : attributes)
            if (!a.prefix().isEmpty()) need(a.prefix().toString(), a.namespaceUri().toString());
        for (const QXmlStreamNamespaceDeclaration& d : r.namespaceDeclarations())
            need(d.prefix().toString(), d.namespaceUri().toString());
        for (const QXmlStreamAttribute& a : attributes) m_w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
    }

    // Declares prefix (empty: the default namespace) as ns on the open element unless the copy
    // already binds it so. The xml prefix is bound everywhere.
    void need(const QString& prefix, const QString& ns)
    {
        if (prefix == u"xml") return;
        const std::optional<QString> now = bound(prefix);
        if (now && *now == ns) return;
        m_scopes.back().push_back({prefix, ns});
        m_w.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix, ns);
    }

    // What prefix stands for at this point of the copy; at its top the default namespace is
    // none, and any other prefix is unbound.
    std::optional<QString> bound(const QString& prefix) const
    {
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope)
            for (auto b = scope->rbegin(); b != scope->rend(); ++b)
                if (b->first == prefix) return b->second;
        if (prefix.isEmpty()) return QString();
        return std::nullopt;
    }

    QXmlStreamWriter m_w;
    std::vector<std::vector<std::pair<QString, QString>>> m_scopes;
};

// QXmlStreamReader with the refusals every answer gets: no DTD, no unresolved entities, no
// nesting beyond kMaxDepth (counted over the whole document, skipped parts included).
class XmlIn {
public:
    explicit XmlIn(const QByteArray& xml) : r(xml) {}

    QXmlStreamReader::TokenType next()
    {
        const auto t = r.readNext();
        switch (t) {
        case QXmlStreamReader::DTD:
            throw malformed(QStringLiteral("The answer declares a document type, which is refused."));
        case QXmlStreamReader::EntityReference:
            throw malformed(QStringLiteral("The answer uses the undeclared entity &%1;.").arg(r.name().toString()));
        case QXmlStreamReader::Invalid:
            throw malformed(QStringLiteral("The answer is not well-formed XML (line %1, column %2): %3")
                                .arg(r.lineNumber())
                                .arg(r.columnNumber())
                                .arg(r.errorString()));
        case QXmlStreamReader::StartElement:
            if (++m_depth > kMaxDepth)
                throw malformed(QStringLiteral("The answer nests elements deeper than %1 levels.").arg(kMaxDepth));
            break;
        case QXmlStreamReader::EndElement: --m_depth; break;
        default: break;
        }
        return t;
    }

    // Moves to the first element of the document.
    void root()
    {
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement) return;
            if (t == QXmlStreamReader::EndDocument) throw malformed(QStringLiteral("The answer holds no element."));
        }
    }

    // From an open element: moves to its next child element, false at the element's end.
    bool nextChild()
    {
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement) return true;
            if (t == QXmlStreamReader::EndElement) return false;
        }
    }

    void skip()
    {
        for (int d = 1; d > 0;) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement) ++d;
            else if (t == QXmlStreamReader::EndElement) --d;
        }
    }

    // The text of the open element, through its end.
    QString text()
    {
        const QString name = this->name();
        QString s;
        for (;;) {
            const auto t = next();
            if (t == QXmlStreamReader::Characters) s += r.text();
            else if (t == QXmlStreamReader::EndElement) return s.isNull() ? QStringLiteral("") : s;
            else if (t == QXmlStreamReader::StartElement)
                throw malformed(QStringLiteral("The element <%1> holds elements where text was expected.").arg(name));
        }
    }

    // The content of the open element as XML text, through its end.
    QString innerXml()
    {
        QString s;
        XmlCopy w(&s);
        for (int d = 1;;) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement) ++d;
            if (t == QXmlStreamReader::EndElement && --d == 0) return s;
            w.token(r);
        }
    }

    // The open element itself as XML text (its start is the current token), through its end.
    QString outerXml()
    {
        QString s;
        XmlCopy w(&s);
        w.token(r);
        for (int d = 1; d > 0;) {
            const auto t = next();
            if (t == QXmlStreamReader::StartElement) ++d;
            else if (t == QXmlStreamReader::EndElement) --d;
            w.token(r);
        }
        return s;
    }

    // Reads to the end, so that a broken tail fails before anything is handed out.
    void drain()
    {
        while (next() != QXmlStreamReader::EndDocument) {
        }
    }

    QString name() const { return r.name().toString(); }
    QString ns() const { return r.namespaceUri().toString(); }
    bool isNil() const
    {
        const auto v = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("nil"));
        return v == u"true" || v == u"1";
    }
    // The local part of xsi:type; what a variant holds is told by it alone.
    QString xsiTypeLocal() const
    {
        const QString v = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("type")).toString();
        return v.mid(v.indexOf(u':') + 1);
    }

    QXmlStreamReader r;

private:
    int m_depth = 0;
};

// A value read from XML, kept apart from its destination until the whole answer has been
// read: objects are owned here until stored.
struct Value {
    bool nil = false;
    QString str;
    std::int64_t i = 0;
    double d = 0;
    bool b = false;
    QVariant var;
    QByteArray bytes;
    std::unique_ptr<TRemotable> obj;
    std::vector<Value> items;
};

Error badText(const QString& element, const QString& text, const char* what)
{
    return malformed(QStringLiteral("The element <%1> holds \"%2\", which is not %3.")
                         .arg(element, text, QString::fromUtf8(what)));
}

class Reader {
public:
    Reader(XmlIn& in, bool rpc) : m_in(in), m_rpc(rpc) {}

    // The value of the open element, through its end; flags are those of the element itself.
    Value value(Kind kind, const TypeInfo* type, int flags = 0)
    {
        Value v;
        const QString name = m_in.name();
        if (m_in.isNil()) {
            m_in.skip();
            v.nil = true;
            return v;
        }
        switch (kind) {
        case Kind::Object: v.obj = object(*static_cast<const ClassInfo*>(type)); return v;
        case Kind::Array: array(*static_cast<const ArrayInfo*>(type), v, flags); return v;
        case Kind::XmlDocument:
            while (m_in.nextChild()) {
                if (v.str.isNull()) v.str = m_in.outerXml();
                else m_in.skip();
            }
            return v;
        case Kind::Variant: {
            const QString t = m_in.xsiTypeLocal();
            v.var = variant(name, t, m_in.text());
            return v;
        }
        default: break;
        }
        const QString text = m_in.text();
        const QString trimmed = text.trimmed();
        bool ok = true;
        switch (kind) {
        case Kind::String:
        case Kind::WideString:
        case Kind::NamedString: v.str = text; break;
        case Kind::Integer: v.i = trimmed.toInt(&ok); if (!ok) throw badText(name, text, "an integer"); break;
        case Kind::SmallInt: v.i = trimmed.toShort(&ok); if (!ok) throw badText(name, text, "a small integer"); break;
        case Kind::Byte: {
            const uint u = trimmed.toUInt(&ok);
            if (!ok || u > 255) throw badText(name, text, "a byte");
            v.i = u;
            break;
        }
        case Kind::Int64: v.i = trimmed.toLongLong(&ok); if (!ok) throw badText(name, text, "an integer"); break;
        case Kind::Double:
            if (trimmed == u"INF") v.d = std::numeric_limits<double>::infinity();
            else if (trimmed == u"-INF") v.d = -std::numeric_limits<double>::infinity();
            else if (trimmed == u"NaN") v.d = std::numeric_limits<double>::quiet_NaN();
            else if (v.d = trimmed.toDouble(&ok); !ok || !std::isfinite(v.d)) throw badText(name, text, "a number");
            break;
        case Kind::Boolean:
            if (trimmed == u"true" || trimmed == u"1") v.b = true;
            else if (trimmed == u"false" || trimmed == u"0") v.b = false;
            else throw badText(name, text, "a boolean");
            break;
        case Kind::Enum: {
            const auto& e = *static_cast<const EnumInfo*>(type);
            int found = -1;
            for (int k = 0; e.values && k < e.valueCount && found < 0; ++k)
                if (trimmed == QLatin1String(e.values[k])) found = k;
            if (found < 0)
                throw malformed(QStringLiteral("The element <%1> holds \"%2\", which the enumeration %3 does not name.")
                                    .arg(name, text, QString::fromUtf8(e.name)));
            v.i = found;
            break;
        }
        case Kind::Decimal:
            try {
                v.obj = std::make_unique<TXSDecimal>(trimmed);
            } catch (const std::invalid_argument&) {
                throw badText(name, text, "a decimal");
            }
            break;
        case Kind::DateTime:
            try {
                auto dt = std::make_unique<TXSDateTime>();
                dt->XSToNative(trimmed);
                v.obj = std::move(dt);
            } catch (const std::invalid_argument&) {
                throw badText(name, text, "a date and time");
            }
            break;
        default: break;
        }
        return v;
    }

    // A new object of class c from the members in the open element, through its end.
    std::unique_ptr<TRemotable> object(const ClassInfo& c)
    {
        std::unique_ptr<TRemotable> o(c.create());
        const std::vector<PropRef> props = propertiesOf(c);
        std::vector<bool> seen(props.size());
        std::vector<QString> names;
        names.reserve(props.size());
        for (const PropRef& r : props) names.push_back(isRepeated(*r.p) ? repeatedName(r) : memberName(r));
        // The items of repeated members, gathered wherever they appear and stored at the end.
        std::vector<Value> repeated(props.size());
        const QString ns = classNamespace(c);
        std::size_t cursor = 0;
        while (m_in.nextChild()) {
            const QString local = m_in.name();
            // Members come in element order; one out of order is still taken, once (a repeated
            // member as often as it comes).
            std::size_t k = props.size();
            for (std::size_t j = cursor; j < props.size() && k == props.size(); ++j)
                if (!seen[j] && names[j] == local) k = j;
            for (std::size_t j = 0; j < cursor && k == props.size(); ++j)
                if (!seen[j] && names[j] == local) k = j;
            if (k == props.size()) { // a member this binding does not know yet
                m_in.skip();
                continue;
            }
            const PropertyInfo& p = *props[k].p;
            if (!m_rpc) {
                const QString expected = flagsOf(p) & Unqualified ? QString() : ns;
                if (m_in.ns() != expected)
                    throw malformed(
                        QStringLiteral("The member <%1> is in the namespace \"%2\" where \"%3\" was expected.")
                            .arg(local, m_in.ns(), expected));
            }
            cursor = k + 1;
            if (isRepeated(p)) { // never marked seen: it takes every item that comes
                const auto& a = *static_cast<const ArrayInfo*>(p.type);
                Value item = value(a.itemKind, a.itemType, flagsOf(p) & ~Unbounded);
                if (a.itemKind != Kind::Byte) repeated[k].items.push_back(std::move(item));
                else if (!item.nil) repeated[k].bytes.append(char(item.i));
                continue;
            }
            seen[k] = true;
            Value v = value(p.kind, p.type, flagsOf(p));
            if (store(v, p.kind, p.type, p.field(o.get())) && p.specified) *p.specified(o.get()) = true;
        }
        for (std::size_t k = 0; k < props.size(); ++k) {
            const PropertyInfo& p = *props[k].p;
            if (!isRepeated(p) || (repeated[k].items.empty() && repeated[k].bytes.isEmpty())) continue;
            store(repeated[k], p.kind, p.type, p.field(o.get()));
            if (p.specified) *p.specified(o.get()) = true;
        }
        return o;
    }

    // Moves v into the slot; false when there is nothing to store (nil of a plain value).
    static bool store(Value& v, Kind kind, const TypeInfo* type, void* slot)
    {
        switch (kind) {
        case Kind::String:
        case Kind::WideString:
        case Kind::NamedString:
        case Kind::XmlDocument: *static_cast<QString*>(slot) = v.nil ? QString() : std::move(v.str); return true;
        case Kind::Object:
        case Kind::Decimal:
        case Kind::DateTime: classOf(kind, type)->store(slot, v.obj.release()); return true;
        case Kind::Array: {
            const auto& a = *static_cast<const ArrayInfo*>(type);
            if (a.itemKind == Kind::Byte) {
                a.resize(slot, std::size_t(v.bytes.size()));
                for (qsizetype i = 0; i < v.bytes.size(); ++i)
                    *static_cast<std::uint8_t*>(a.at(slot, std::size_t(i))) = std::uint8_t(v.bytes[i]);
            } else {
                a.resize(slot, v.items.size());
                for (std::size_t i = 0; i < v.items.size(); ++i)
                    store(v.items[i], a.itemKind, a.itemType, a.at(slot, i));
            }
            return true;
        }
        case Kind::Variant: *static_cast<QVariant*>(slot) = v.nil ? QVariant() : std::move(v.var); return true;
        default: break;
        }
        if (v.nil) return false;
        switch (kind) {
        case Kind::Integer: *static_cast<std::int32_t*>(slot) = std::int32_t(v.i); break;
        case Kind::SmallInt: *static_cast<std::int16_t*>(slot) = std::int16_t(v.i); break;
        case Kind::Byte: *static_cast<std::uint8_t*>(slot) = std::uint8_t(v.i); break;
        case Kind::Int64: *static_cast<std::int64_t*>(slot) = v.i; break;
        case Kind::Double: *static_cast<double*>(slot) = v.d; break;
        case Kind::Boolean: *static_cast<bool*>(slot) = v.b; break;
        case Kind::Enum: static_cast<const EnumInfo*>(type)->set(slot, int(v.i)); break;
        default: return false;
        }
        return true;
    }

private:
    void array(const ArrayInfo& a, Value& v, int flags)
    {
        if (a.itemKind == Kind::Byte) {
            const QString name = m_in.name();
            const QString text = m_in.text();
            auto decoded =
                QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) throw badText(name, text, "base64 data");
            v.bytes = std::move(*decoded);
            return;
        }
        // Items of an unqualified element are unqualified (as the writer has it).
        const bool unqualified = flags & Unqualified;
        const QString ns = unqualified ? QString() : typeNamespace(&a);
        while (m_in.nextChild()) {
            if (!m_rpc && (unqualified || !ns.isEmpty()) && m_in.ns() != ns)
                throw malformed(QStringLiteral("The item <%1> is in the namespace \"%2\" where \"%3\" was expected.")
                                    .arg(m_in.name(), m_in.ns(), ns));
            v.items.push_back(value(a.itemKind, a.itemType));
        }
    }

    static QVariant variant(const QString& name, const QString& type, const QString& text)
    {
        const QString t = text.trimmed();
        bool ok = true;
        QVariant out;
        if (type == u"int" || type == u"short" || type == u"byte" || type == u"unsignedByte" ||
            type == u"unsignedShort")
            out = t.toInt(&ok);
        else if (type == u"long" || type == u"unsignedInt")
            out = t.toLongLong(&ok);
        else if (type == u"double" || type == u"float")
            out = t.toDouble(&ok);
        else if (type == u"boolean") {
            ok = t == u"true" || t == u"false" || t == u"1" || t == u"0";
            out = t == u"true" || t == u"1";
        } else if (type == u"dateTime") {
            ok = TXSDateTime::isValid(t);
            if (ok) {
                TXSDateTime dt;
                dt.XSToNative(t);
                out = dt.AsDateTime();
            }
        } else
            out = text;
        if (!ok) throw badText(name, text, qPrintable(QStringLiteral("an xs:") + type));
        return out;
    }

    XmlIn& m_in;
    bool m_rpc;
};

// Frees what a slot owns (its object, or the objects of its array) and leaves it empty.
void freeHeld(Kind kind, const TypeInfo* type, void* slot)
{
    switch (kind) {
    case Kind::Object:
    case Kind::Decimal:
    case Kind::DateTime: {
        const ClassInfo* cls = classOf(kind, type);
        TRemotable* held = cls->load(slot);
        cls->store(slot, nullptr);
        delete held;
        return;
    }
    case Kind::Array: {
        const auto& a = *static_cast<const ArrayInfo*>(type);
        for (std::size_t i = 0, n = a.size(slot); i < n; ++i) freeHeld(a.itemKind, a.itemType, a.at(slot, i));
        a.resize(slot, 0);
        return;
    }
    default: return;
    }
}

// ---------------------------------------------------------------------------------------
// Comparison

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
        auto* xa = const_cast<void*>(pa);
        auto* xb = const_cast<void*>(pb);
        for (std::size_t i = 0; i < n; ++i)
            if (!sameValue(a.itemKind, a.itemType, a.at(xa, i), a.at(xb, i), path + QStringLiteral("[%1]").arg(i), why))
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
    auto* ma = const_cast<TRemotable*>(&a); // the tables' accessors take a plain pointer; nothing is changed
    auto* mb = const_cast<TRemotable*>(&b);
    for (const PropRef& r : propertiesOf(ca)) {
        const PropertyInfo& p = *r.p;
        const QString where = path + u'.' + QString::fromUtf8(p.name);
        if (p.specified) {
            const bool sa = *p.specified(ma), sb = *p.specified(mb);
            if (sa != sb)
                return differ(why, where, sa ? QStringLiteral("set vs unset") : QStringLiteral("unset vs set"));
            if (!sa) continue;
        }
        if (!sameValue(p.kind, p.type, p.field(ma), p.field(mb), where, why))
            return false;
    }
    return true;
}

QString methodName(const InterfaceInfo& iface, const MethodInfo& m)
{
    const MethodEntry* e = InvRegistry().methodEntry(&iface, m.name);
    return e && !e->externalName.empty() ? qs(e->externalName) : QString::fromUtf8(m.name);
}

const InterfaceEntry& interfaceEntry(const InterfaceInfo& iface, Error::Kind kind)
{
    const InterfaceEntry* e = InvRegistry().interfaceEntry(&iface);
    if (!e)
        throw Error(kind, QStringLiteral("The interface %1 is not registered.").arg(QString::fromUtf8(iface.name)));
    return *e;
}

[[noreturn]] void throwFault(XmlIn& in)
{
    QString code, text, actor, detail;
    while (in.nextChild()) {
        const QString n = in.name();
        if (n == u"faultcode") code = in.text().trimmed();
        else if (n == u"faultstring") text = in.text();
        else if (n == u"faultactor") actor = in.text();
        else if (n == u"detail") detail = in.innerXml();
        else in.skip();
    }
    Error e(Error::Fault, QStringLiteral("The service answered with a fault (%1): %2").arg(code, text));
    e.faultCode = code;
    e.faultString = text;
    e.faultDetail = detail;
    throw e;
}

} // namespace

Request buildRequest(const InterfaceInfo& iface, int method, const void* const* args)
{
    if (method < 0 || method >= iface.methodCount)
        throw marshal(
            QStringLiteral("The interface %1 has no operation %2.").arg(QString::fromUtf8(iface.name)).arg(method));
    const InterfaceEntry& e = interfaceEntry(iface, Error::Marshal);
    const MethodInfo& m = iface.methods[method];
    const Charset charset = charsetOf(e.encoding);
    const bool rpc = !e.document;
    const QString ifaceNs = qs(e.nameSpace);
    const QString envNs = QString::fromLatin1(kEnvelopeNs);

    QString doc;
    XmlOut out(&doc);
    out.prefer(envNs, QStringLiteral("s"));
    out.prefer(QString::fromLatin1(kXsiNs), rpc ? QStringLiteral("xsi") : QStringLiteral("i"));
    out.prefer(QString::fromLatin1(kXsdNs), QStringLiteral("xsd"));
    out.prefer(QString::fromLatin1(kEncodingNs), QStringLiteral("SOAP-ENC"));
    Writer w(out, rpc);

    out.start(envNs, QStringLiteral("Envelope"));
    if (rpc) {
        out.declare(QString::fromLatin1(kXsdNs));
        out.declare(QString::fromLatin1(kXsiNs));
        out.declare(QString::fromLatin1(kEncodingNs));
    }
    out.start(envNs, QStringLiteral("Body"));
    if (rpc) out.attribute(envNs, QStringLiteral("encodingStyle"), QString::fromLatin1(kEncodingNs));
    out.start(ifaceNs, methodName(iface, m), !rpc);
    for (int i = 0; i < m.paramCount; ++i) {
        const ParamInfo& p = m.params[i];
        if (p.direction == ParamDirection::Out) continue; // only the answer carries it
        const ParamEntry* pe = InvRegistry().paramEntry(&iface, m.name, p.name);
        const int flags = pe ? pe->flags : 0;
        const QString name = pe && !pe->externalName.empty() ? qs(pe->externalName) : QString::fromUtf8(p.name);
        const QString ns = rpc || (flags & Unqualified) ? QString() : ifaceNs;
        const QString itemName = pe ? qs(infoAttribute(pe->info, "ArrayItemName")) : QString();
        w.entryNs = pe ? qs(infoAttribute(pe->info, "Namespace")) : QString();
        w.element(ns, name, p.kind, p.type, args[i], flags, itemName);
    }
    out.end();
    out.end();
    out.end();

    const QString label = charset == Charset::Utf8 ? QStringLiteral("utf-8") : QStringLiteral("ISO-8859-1");
    const QString declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(label);
    Request req;
    req.body = charset == Charset::Utf8 ? (declaration + doc).toUtf8() : encodeLatin1(declaration + doc);
    req.soapAction = InvRegistry().soapAction(&iface, m.name);
    req.contentType = "text/xml; charset=" + (e.encoding.empty() ? QByteArray("utf-8") : qs(e.encoding).toLatin1());
    return req;
}

void readResponse(const QByteArray& xml, const InterfaceInfo& iface, int method, void* result)
{
    readResponse(xml, iface, method, result, nullptr);
}

void readResponse(const QByteArray& xml, const InterfaceInfo& iface, int method, void* result,
                  const void* const* args)
{
    if (method < 0 || method >= iface.methodCount)
        throw malformed(
            QStringLiteral("The interface %1 has no operation %2.").arg(QString::fromUtf8(iface.name)).arg(method));
    const InterfaceEntry& e = interfaceEntry(iface, Error::Malformed);
    const MethodInfo& m = iface.methods[method];
    const bool rpc = !e.document;
    const QString ifaceNs = qs(e.nameSpace);
    const QString op = methodName(iface, m);
    const QLatin1String envNs(kEnvelopeNs);

    XmlIn in(xml);
    in.root();
    if (in.name() != u"Envelope" || in.ns() != envNs)
        throw malformed(
            QStringLiteral("The answer is not a SOAP envelope: its root is <%1> in \"%2\".").arg(in.name(), in.ns()));
    bool body = false;
    while (!body && in.nextChild()) {
        if (in.ns() == envNs && in.name() == u"Body") body = true;
        else if (in.ns() == envNs && in.name() == u"Header") in.skip();
        else throw malformed(QStringLiteral("The envelope holds <%1> where its Body was expected.").arg(in.name()));
    }
    if (!body) throw malformed(QStringLiteral("The envelope has no Body."));
    if (!in.nextChild()) throw malformed(QStringLiteral("The answer's Body is empty."));
    if (in.ns() == envNs && in.name() == u"Fault") throwFault(in);

    const QString wrapper = op + QStringLiteral("Response");
    if (in.name() != wrapper || (!rpc && in.ns() != ifaceNs))
        throw malformed(QStringLiteral("The answer holds <%1> in \"%2\" where <%3> in \"%4\" was expected.")
                            .arg(in.name(), in.ns(), wrapper, ifaceNs));

    QString returnName = op + QStringLiteral("Result");
    if (const MethodEntry* me = InvRegistry().methodEntry(&iface, m.name)) {
        const std::string_view rn = infoAttribute(me->info, "ReturnName");
        if (!rn.empty()) returnName = qs(rn);
    }
    const ParamEntry* re = InvRegistry().paramEntry(&iface, m.name, returnName.toStdString());
    const int resultFlags = re ? re->flags : 0;
    const QString resultNs = resultFlags & Unqualified ? QString() : ifaceNs;

    // The var and out parameters the answer may carry back. They are known whether or not the
    // caller wants them: in RPC they decide which child is the result.
    struct Back {
        const ParamInfo* p;
        int index, flags;
        QString name, ns;
        std::optional<Value> value;
    };
    std::vector<Back> back;
    for (int i = 0; i < m.paramCount; ++i) {
        const ParamInfo& p = m.params[i];
        if (p.direction == ParamDirection::In) continue;
        const ParamEntry* pe = InvRegistry().paramEntry(&iface, m.name, p.name);
        const int flags = pe ? pe->flags : 0;
        const QString name = pe && !pe->externalName.empty() ? qs(pe->externalName) : QString::fromUtf8(p.name);
        back.push_back(Back{&p, i, flags, name, rpc || (flags & Unqualified) ? QString() : ifaceNs, {}});
    }
    // RPC parts are unqualified and matched by name alone, as everywhere in an RPC answer.
    const auto parameterAt = [&]() -> Back* {
        for (Back& b : back)
            if (b.name == in.name() && (rpc || b.ns == in.ns())) return &b;
        return nullptr;
    };

    // The result in RPC is the first child that is not a var or out parameter, whatever its
    // name and wherever it stands among them; in document style it is the element named by
    // the method's ReturnName, in the interface's namespace unless its entry says Unqualified.
    Reader reader(in, rpc);
    std::optional<Value> value;
    while (in.nextChild()) {
        if (Back* b = parameterAt()) {
            if (!b->value) b->value = reader.value(b->p->kind, b->p->type, b->flags);
            else in.skip();
        } else if (result && !value && (rpc || (in.name() == returnName && in.ns() == resultNs))) {
            value = reader.value(m.resultKind, m.resultType, resultFlags);
        } else {
            in.skip();
        }
    }
    if (result && !value) throw malformed(QStringLiteral("The answer to %1 has no <%2>.").arg(op, returnName));
    in.drain();

    // Nothing is stored before the whole answer has been read.
    if (result) Reader::store(*value, m.resultKind, m.resultType, result);
    if (!args) return;
    for (Back& b : back) {
        if (!b.value) continue; // not in the answer: the caller's value stands
        // The caller's own variable: one argument array serves the request, which only reads
        // it, and the answer, which writes the var and out parameters back.
        void* slot = const_cast<void*>(args[b.index]);
        // The variable owns its value as a member owns its own: what it held is replaced, and
        // freed. A nil plain value leaves it as it was.
        freeHeld(b.p->kind, b.p->type, slot);
        Reader::store(*b.value, b.p->kind, b.p->type, slot);
    }
}

QByteArray toXml(const TRemotable& object, const QString& elementName, const QString& elementNs)
{
    QString doc;
    XmlOut out(&doc);
    out.prefer(QString::fromLatin1(kXsiNs), QStringLiteral("i"));
    out.prefer(QString::fromLatin1(kXsdNs), QStringLiteral("xsd"));
    Writer w(out, false);
    out.start(elementNs, elementName, true);
    w.object(object, object.classInfo());
    out.end();
    return doc.toUtf8();
}

TRemotable* fromXml(const QByteArray& xml, const ClassInfo& c)
{
    XmlIn in(xml);
    in.root();
    if (in.isNil())
        throw malformed(QStringLiteral("The element <%1> is nil where an object was expected.").arg(in.name()));
    Reader reader(in, false);
    std::unique_ptr<TRemotable> o = reader.object(c);
    in.drain();
    return o.release();
}

bool sameContent(const TRemotable& a, const TRemotable& b, QString* why)
{
    return sameObject(a, b, QString::fromUtf8(a.classInfo().name), why);
}

} // namespace soap
