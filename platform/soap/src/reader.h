#pragma once
// XML to values: the guarded stream every answer is read through, and the reader that fills
// a value's tables from it. Private to the runtime.

#include "soap/remotable.h"
#include "soap/types.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>

#include <cstdint>
#include <memory>
#include <vector>

namespace soap::detail {

// QXmlStreamReader with the refusals every answer gets: no DTD, no unresolved entities, no
// nesting beyond kMaxDepth (counted over the whole document, skipped parts included).
class XmlIn {
public:
    explicit XmlIn(const QByteArray& xml) : r(xml) {}

    QXmlStreamReader::TokenType next();

    // Moves to the first element of the document.
    void root();

    // From an open element: moves to its next child element, false at the element's end.
    bool nextChild();

    void skip();

    // The text of the open element, through its end.
    QString text();

    // The content of the open element as XML text, through its end.
    QString innerXml();

    // The open element itself as XML text (its start is the current token), through its end.
    QString outerXml();

    // Reads to the end, so that a broken tail fails before anything is handed out.
    void drain();

    QString name() const { return r.name().toString(); }
    QString ns() const { return r.namespaceUri().toString(); }
    bool isNil() const;
    // The local part of xsi:type; what a variant holds is told by it alone.
    QString xsiTypeLocal() const;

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

class Reader {
public:
    Reader(XmlIn& in, bool rpc) : m_in(in), m_rpc(rpc) {}

    // The value of the open element, through its end; flags are those of the element itself.
    Value value(Kind kind, const TypeInfo* type, int flags = 0);

    // A new object of class c from the members in the open element, through its end.
    std::unique_ptr<TRemotable> object(const ClassInfo& c);

    // Moves v into the slot; false when there is nothing to store (nil of a plain value).
    static bool store(Value& v, Kind kind, const TypeInfo* type, void* slot);

private:
    void array(const ArrayInfo& a, Value& v, int flags);
    static QVariant variant(const QString& name, const QString& type, const QString& text);

    XmlIn& m_in;
    bool m_rpc;
};

// Frees what a slot owns (its object, or the objects of its array) and leaves it empty.
void freeHeld(Kind kind, const TypeInfo* type, void* slot);

} // namespace soap::detail
