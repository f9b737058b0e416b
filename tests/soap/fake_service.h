#pragma once
// A SOAP service played by a test: a plain TCP server on 127.0.0.1 that reads each HTTP request
// as it comes and answers with the bytes the case gives it.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace soaptest {

// Runs in the test's own thread: the client's local event loop is what serves it, so the two
// take turns and the server needs no locking.
class FakeService {
public:
    struct Call {
        QByteArray method, path, soapAction, contentType, authorization, body;
    };

    FakeService()
    {
        m_listening = m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    bool listening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("http://%1:%2/Amostra.svc").arg(host).arg(port()));
    }

    // The raw HTTP answer to a call; an empty answer leaves the caller waiting.
    std::function<QByteArray(const Call&)> answer;
    std::vector<Call> calls;
    int connections = 0;

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++connections;
            auto pending = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                *pending += socket->readAll();
                serve(socket, *pending);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void serve(QTcpSocket* socket, QByteArray& pending)
    {
        const qsizetype headEnd = pending.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        Call call;
        qsizetype length = 0;
        const QList<QByteArray> lines = pending.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        call.method = requestLine.value(0);
        call.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") length = value.toLongLong();
            else if (name == "soapaction") call.soapAction = value;
            else if (name == "content-type") call.contentType = value;
            else if (name == "authorization") call.authorization = value;
        }
        if (pending.size() < headEnd + 4 + length) return;
        call.body = pending.mid(headEnd + 4, length);
        pending.clear();
        calls.push_back(call);
        const QByteArray reply = answer ? answer(calls.back()) : QByteArray();
        if (reply.isEmpty()) return;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    bool m_listening = false;
};

inline QByteArray http(int status, const QByteArray& reason, const QByteArray& contentType, const QByteArray& body,
                const QByteArray& moreHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + moreHeaders +
           "Connection: close\r\n\r\n" + body;
}

inline QByteArray envelope(const QByteArray& body)
{
    return R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>)" + body +
           "</s:Body></s:Envelope>";
}

} // namespace soaptest
