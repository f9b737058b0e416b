#pragma once
// A small synchronous SOAP client over HTTP. Endpoints, time limits and credentials are the
// caller's settings; nothing about a service's address is built in.

#include "soap/types.h"
#include "soap/xml.h"

#include <QString>
#include <QUrl>

namespace soap {

struct Endpoint {
    QUrl url;
    int timeoutMs = 30000;
    // Sent as HTTP Basic authentication. Refused over plain http to anything but the local
    // machine: the password would cross the network readable by anyone on the way.
    QString userName;
    QString password;
};

class Client {
public:
    explicit Client(Endpoint endpoint);
    const Endpoint& endpoint() const { return m_endpoint; }

    // Sends the operation's request and reads the answer into *result (see buildRequest and
    // readResponse for the shapes of args and result). Runs a local event loop until the
    // answer arrives or the time limit passes. Throws soap::Error.
    void invoke(const InterfaceInfo& iface, int method, const void* const* args, void* result) const;

private:
    Endpoint m_endpoint;
};

} // namespace soap
