#include "envelope.h"

#include "mapping.h"
#include "reader.h"
#include "writer.h"

#include "soap/registry.h"
#include "soap/xml.h"

#include <QXmlStreamReader>

#include <optional>
#include <vector>

namespace soap {

// The runtime's own helpers, shared by its files.
using namespace detail;

Error::Error(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), m_kind(kind) {}

namespace {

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

bool detail::carriesFault(const QByteArray& body)
{
    const QString envNs = QString::fromLatin1(kEnvelopeNs);
    QXmlStreamReader reader(body);
    int depth = 0;
    bool inBody = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const bool ours = reader.namespaceUri() == envNs;
            if (depth == 1 && !(ours && reader.name() == QLatin1String("Envelope"))) return false;
            if (depth == 2) inBody = ours && reader.name() == QLatin1String("Body");
            if (depth == 3 && inBody) return ours && reader.name() == QLatin1String("Fault");
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return false;
}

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

} // namespace soap
