#include "writer.h"

#include "mapping.h"

#include "soap/registry.h"
#include "soap/xml.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cstdint>
#include <utility>

namespace soap::detail {

void XmlOut::start(const QString& ns, const QString& local, bool asDefault)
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

void XmlOut::declare(const QString& ns, bool forChildren)
{
    if (ns.isEmpty() || (forChildren && ns == m_frames.back().defaultNs) || lookup(ns)) return;
    bind(freePrefix(ns), ns);
}

QString XmlOut::qname(const QString& ns, const QString& local)
{
    if (ns.isEmpty()) return local;
    declare(ns);
    return *lookup(ns) + u':' + local;
}

const QString* XmlOut::lookup(const QString& ns) const
{
    for (auto f = m_frames.rbegin(); f != m_frames.rend(); ++f)
        for (const Binding& b : f->bindings)
            if (b.ns == ns) return &b.prefix;
    return nullptr;
}

bool XmlOut::prefixInUse(const QString& prefix) const
{
    for (const Frame& f : m_frames)
        for (const Binding& b : f.bindings)
            if (b.prefix == prefix) return true;
    return false;
}

// Prefixes are never rebound in an inner scope, so a lookup by namespace is always right.
QString XmlOut::freePrefix(const QString& ns) const
{
    for (const Binding& b : m_preferred)
        if (b.ns == ns && !prefixInUse(b.prefix)) return b.prefix;
    for (int n = 1;; ++n) {
        QString p = QStringLiteral("ns%1").arg(n);
        if (!prefixInUse(p)) return p;
    }
}

void XmlOut::bind(const QString& prefix, const QString& ns)
{
    m_w.writeAttribute(QStringLiteral("xmlns:") + prefix, ns);
    m_frames.back().bindings.push_back({prefix, ns});
}

void Writer::element(const QString& ns, const QString& name, Kind kind, const TypeInfo* type, const void* addr,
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

void Writer::object(const TRemotable& o, const ClassInfo& declared)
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
    for (const PropRef& r : propertiesOf(cls)) {
        const PropertyInfo& p = *r.p;
        if (p.constSpecified && !*p.constSpecified(&o)) continue;
        const int flags = flagsOf(p);
        const QString memberNs = m_rpc || (flags & Unqualified) ? QString() : ns;
        if (isRepeated(p)) {
            const auto& a = *static_cast<const ArrayInfo*>(p.type);
            const void* arr = p.constField(&o);
            const QString itemName = repeatedName(r);
            for (std::size_t i = 0, n = a.size(arr); i < n; ++i)
                element(memberNs, itemName, a.itemKind, a.itemType, a.constAt(arr, i), flags & ~Unbounded, QString());
            continue;
        }
        element(memberNs, memberName(r), p.kind, p.type, p.constField(&o), flags, memberItemName(r));
    }
    --m_depth;
}

void Writer::nil(const QString& ns, const QString& name)
{
    m_out.start(ns, name);
    m_out.attribute(QString::fromLatin1(kXsiNs), QStringLiteral("nil"), QStringLiteral("true"));
    m_out.end();
}

void Writer::typeAttribute(const QString& ns, const QString& local)
{
    if (m_rpc) m_out.attribute(QString::fromLatin1(kXsiNs), QStringLiteral("type"), m_out.qname(ns, local));
}

QString Writer::rpcItemType(const ArrayInfo& a)
{
    switch (a.itemKind) {
    case Kind::Object:
    case Kind::Enum: return m_out.qname(typeNamespace(a.itemType), typeXmlName(a.itemType));
    case Kind::Array: return m_out.qname(QString::fromLatin1(kEncodingNs), QStringLiteral("Array"));
    default: return m_out.qname(QString::fromLatin1(kXsdNs), xsdName(a.itemKind));
    }
}

void Writer::array(const QString& ns, const QString& name, const ArrayInfo& a, const void* addr, QString itemName,
                   int flags)
{
    const std::size_t n = a.size(addr);
    m_out.start(ns, name);
    if (a.itemKind == Kind::Byte) {
        QByteArray bytes;
        bytes.reserve(qsizetype(n));
        for (std::size_t i = 0; i < n; ++i) bytes.append(char(*static_cast<const std::uint8_t*>(a.constAt(addr, i))));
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
        element(itemNs, itemName, a.itemKind, a.itemType, a.constAt(addr, i), Nillable, QString());
    m_out.end();
}

void Writer::variant(const QString& ns, const QString& name, const QVariant& v, int flags)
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

void Writer::xmlDocument(const QString& xml)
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

} // namespace soap::detail

namespace soap {

QByteArray toXml(const TRemotable& object, const QString& elementName, const QString& elementNs)
{
    QString doc;
    detail::XmlOut out(&doc);
    out.prefer(QString::fromLatin1(kXsiNs), QStringLiteral("i"));
    out.prefer(QString::fromLatin1(kXsdNs), QStringLiteral("xsd"));
    detail::Writer w(out, false);
    out.start(elementNs, elementName, true);
    w.object(object, object.classInfo());
    out.end();
    return doc.toUtf8();
}

} // namespace soap
