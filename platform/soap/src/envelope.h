#pragma once
// What the transport needs to know of an envelope before it hands the answer on. Private to
// the runtime; building requests and reading answers are public, in soap/xml.h.

#include <QByteArray>

namespace soap::detail {

// An error status only counts as a fault when the body says so: an HTML page of a proxy or
// a plain "Not Found" is the status's own story, and must not reach the result.
bool carriesFault(const QByteArray& body);

} // namespace soap::detail
