#pragma once
// Values to XML: the namespace-aware stream the messages are written to, and the writer that
// walks a value's tables onto it. Private to the runtime.

#include "soap/remotable.h"
#include "soap/types.h"

#include <QString>
#include <QVariant>
#include <QXmlStreamWriter>

#include <vector>

namespace soap::detail {

// QXmlStreamWriter with the prefixes chosen here: each namespace is declared once, on the
// outermost element that needs it, under a readable prefix, and unqualified elements undo a
// default namespace in scope.
class XmlOut {
public:
    explicit XmlOut(QString* s) : m_w(s) {}

    void prefer(const QString& ns, const QString& prefix) { m_preferred.push_back({prefix, ns}); }

    void start(const QString& ns, const QString& local, bool asDefault = false);

    // Declares ns on the open element unless a prefix for it is already in scope (or, for
    // the children to come, it is the default namespace).
    void declare(const QString& ns, bool forChildren = false);

    // A qualified name for an attribute or an attribute value (xsi:type), declaring the
    // namespace on the open element when needed.
    QString qname(const QString& ns, const QString& local);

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

    const QString* lookup(const QString& ns) const;
    bool prefixInUse(const QString& prefix) const;
    QString freePrefix(const QString& ns) const;
    void bind(const QString& prefix, const QString& ns);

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
                 int flags, const QString& itemName);

    // The members of an object, inside its element (already open).
    void object(const TRemotable& o, const ClassInfo& declared);

    void nil(const QString& ns, const QString& name);

    // The namespace a parameter's entry names: where the parameter's own type is not registered,
    // its members or items go there.
    QString entryNs;

private:
    void typeAttribute(const QString& ns, const QString& local);
    QString rpcItemType(const ArrayInfo& a);
    void array(const QString& ns, const QString& name, const ArrayInfo& a, const void* addr, QString itemName,
               int flags);
    void variant(const QString& ns, const QString& name, const QVariant& v, int flags);
    void xmlDocument(const QString& xml);

    XmlOut& m_out;
    bool m_rpc;
    int m_depth = 0;
};

} // namespace soap::detail
