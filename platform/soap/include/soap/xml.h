#pragma once
// Data objects to XML and back, and the SOAP envelopes of a call. Everything the wire needs
// (namespaces, element and item names, flags, style) is read from the two registries, so a
// binding's registration is also what decides what its messages look like.

#include "soap/remotable.h"
#include "soap/types.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace soap {

inline constexpr char kEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kEncodingNs[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kXsdNs[] = "http://www.w3.org/2001/XMLSchema";

class Error : public std::runtime_error {
public:
    enum Kind {
        Marshal,    // the call's own data cannot be written (a value an enumeration does not name)
        Transport,  // no connection, refused, TLS, DNS
        Timeout,    // no complete answer within the endpoint's time limit
        HttpStatus, // an HTTP error status without a SOAP fault in the body
        Fault,      // the service answered with a SOAP fault
        Malformed,  // the answer is not the envelope the operation expects
    };
    Error(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

    // Filled for Fault (and HttpStatus when the status is known).
    QString faultCode, faultString, faultDetail;
    int httpStatus = 0;

private:
    Kind m_kind;
};

struct Request {
    QByteArray body;
    QString soapAction;    // already expanded; may be empty
    QByteArray contentType; // with the charset the interface was registered with
};

// The request envelope of one operation. args holds, for each parameter in order, the address
// of its value: QString*, std::int32_t*, bool*, a pointer to the object pointer (T**), the
// address of an array, ... as the parameter's Kind says. Out parameters are not written (their
// addresses are still given, for readResponse). Throws Error(Marshal).
Request buildRequest(const InterfaceInfo& iface, int method, const void* const* args);

// Reads the answer to one operation into *result (the address of a slot of the result's
// kind; an object result is created and belongs to the caller; null for an operation without
// a result). A SOAP fault throws Error(Fault) with its code, text and detail; anything else
// unexpected throws Error(Malformed), and leaves *result untouched.
//
// The result is, in document style, the child of the wrapper named by the method's ReturnName
// (else <operation>Result), in the interface's namespace unless its entry says Unqualified. In
// RPC it is the first child of the wrapper not named like a var or out parameter, whatever its
// own name and wherever it stands among them.
void readResponse(const QByteArray& xml, const InterfaceInfo& iface, int method, void* result);

// The same, and each var and out parameter found in the answer (a child of the wrapper with the
// parameter's name: unqualified in RPC; in document style in the interface's namespace unless
// its entry says Unqualified) is written to the caller's variable at args[i], the addresses
// buildRequest takes. The variable owns its value as a data object's member does: an object,
// or the objects of an array, that it held is freed when the answer replaces it. A parameter
// the answer leaves out leaves its variable unchanged, and nothing is written when the answer
// is refused.
void readResponse(const QByteArray& xml, const InterfaceInfo& iface, int method, void* result,
                  const void* const* args);

// Arrays in document style: an array member flagged Unbounded has no element of its own; each
// item is an element directly inside the object, named by the member's ArrayItemName (else the
// member's name), qualified as the member is, and read back wherever it stands among the
// others. Any other array is one element holding its items, which are unqualified when that
// element is, else in the array type's namespace.
//
// One object as a standalone element (document/literal rules), and back. fromXml returns a new
// object of class c (or a class derived from it named by xsi:type), owned by the caller.
QByteArray toXml(const TRemotable& object, const QString& elementName, const QString& elementNs);
TRemotable* fromXml(const QByteArray& xml, const ClassInfo& c); // throws Error(Malformed)

// Member-by-member comparison, presence flags included; the first difference is described in
// *why. For tests and for callers that cache answers.
bool sameContent(const TRemotable& a, const TRemotable& b, QString* why = nullptr);

} // namespace soap
