#include "reader.h"

#include "mapping.h"

#include "soap/xml.h"

#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace soap::detail {

namespace {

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

Error badText(const QString& element, const QString& text, const char* what)
{
    return malformed(QStringLiteral("The element <%1> holds \"%2\", which is not %3.")
                         .arg(element, text, QString::fromUtf8(what)));
}

} // namespace

QXmlStreamReader::TokenType XmlIn::next()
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

void XmlIn::root()
{
    for (;;) {
        const auto t = next();
        if (t == QXmlStreamReader::StartElement) return;
        if (t == QXmlStreamReader::EndDocument) throw malformed(QStringLiteral("The answer holds no element."));
    }
}

bool XmlIn::nextChild()
{
    for (;;) {
        const auto t = next();
        if (t == QXmlStreamReader::StartElement) return true;
        if (t == QXmlStreamReader::EndElement) return false;
    }
}

void XmlIn::skip()
{
    for (int d = 1; d > 0;) {
        const auto t = next();
        if (t == QXmlStreamReader::StartElement) ++d;
        else if (t == QXmlStreamReader::EndElement) --d;
    }
}

QString XmlIn::text()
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

QString XmlIn::innerXml()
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

QString XmlIn::outerXml()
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

void XmlIn::drain()
{
    while (next() != QXmlStreamReader::EndDocument) {
    }
}

bool XmlIn::isNil() const
{
    const auto v = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("nil"));
    return v == u"true" || v == u"1";
}

QString XmlIn::xsiTypeLocal() const
{
    const QString v = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("type")).toString();
    return v.mid(v.indexOf(u':') + 1);
}

Value Reader::value(Kind kind, const TypeInfo* type, int flags)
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

std::unique_ptr<TRemotable> Reader::object(const ClassInfo& c)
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

bool Reader::store(Value& v, Kind kind, const TypeInfo* type, void* slot)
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

void Reader::array(const ArrayInfo& a, Value& v, int flags)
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

QVariant Reader::variant(const QString& name, const QString& type, const QString& text)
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

} // namespace soap::detail

namespace soap {

TRemotable* fromXml(const QByteArray& xml, const ClassInfo& c)
{
    detail::XmlIn in(xml);
    in.root();
    if (in.isNil())
        throw detail::malformed(QStringLiteral("The element <%1> is nil where an object was expected.").arg(in.name()));
    detail::Reader reader(in, false);
    std::unique_ptr<TRemotable> o = reader.object(c);
    in.drain();
    return o.release();
}

} // namespace soap
