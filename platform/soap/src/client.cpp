#include "soap/client.h"

#include "envelope.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>
#include <utility>

namespace soap {

namespace {

// No answer of a real service comes near this; anything bigger is a broken or hostile peer,
// and holding it would take the process's memory with it.
constexpr qint64 kMaxResponseBytes = 64LL * 1024 * 1024;
constexpr int kMaxRedirects = 5;

// The address as it may appear in messages: never with the credentials it may carry.
QString shown(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        // Never left running: a reply destroyed mid-transfer would still have the network
        // thread writing into it.
        if (reply->isRunning()) reply->abort();
        delete reply;
    }
};

} // namespace

Client::Client(Endpoint endpoint) : m_endpoint(std::move(endpoint)) {}

void Client::invoke(const InterfaceInfo& iface, int method, const void* const* args, void* result) const
{
    const QUrl& url = m_endpoint.url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw Error(Error::Transport,
                    QStringLiteral("The service address \"%1\" is not an http or https URL.").arg(shown(url)));

    const bool credentials = !m_endpoint.userName.isEmpty() || !m_endpoint.password.isEmpty() ||
                             !url.userInfo().isEmpty();
    if (credentials && scheme == QLatin1String("http") && !isLoopback(url))
        throw Error(Error::Transport,
                    QStringLiteral("Credentials are not sent over plain http to %1: use https, or an address "
                                   "on this machine.")
                        .arg(shown(url)));

    const Request request = buildRequest(iface, method, args);

    QNetworkRequest http(url);
    http.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    // Sent even when empty, as "": the header is what marks the POST as a SOAP 1.1 call, and an
    // empty quoted action tells the service to go by the body alone.
    http.setRawHeader("SOAPAction", '"' + request.soapAction.toUtf8() + '"');
    if (!m_endpoint.userName.isEmpty() || !m_endpoint.password.isEmpty()) {
        const QByteArray pair = m_endpoint.userName.toUtf8() + ':' + m_endpoint.password.toUtf8();
        http.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    // A redirect elsewhere would carry the call, and the Authorization header with it, to an
    // address nobody configured.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    http.setMaximumRedirectsAllowed(kMaxRedirects);

    // Declared before the reply so that the reply goes first on every way out.
    QNetworkAccessManager manager;
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(manager.post(http, request.body));

    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    QEventLoop loop;
    const auto refuseLarge = [&] {
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxResponseBytes) refuseLarge();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > kMaxResponseBytes) refuseLarge();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    // A coarse timer may fire a few per cent early, and the limit is the caller's promise.
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // A non-positive limit leaves the call to the network's own time-outs.
    if (m_endpoint.timeoutMs > 0) limit.start(m_endpoint.timeoutMs);
    // The caller waits for the answer as for any synchronous call: clicks and keys wait too,
    // so nothing can start a second call from inside this one.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();
    if (reply->isOpen() && !tooLarge) body += reply->readAll();

    // One arg() call for all values: an address keeps its %-escapes, which a second pass would
    // take for placeholders.
    if (tooLarge)
        throw Error(Error::Malformed, QStringLiteral("The answer from %1 is larger than %2 MB.")
                                          .arg(shown(url), QString::number(kMaxResponseBytes / (qint64{1024} * 1024))));
    if (timedOut)
        throw Error(Error::Timeout, QStringLiteral("No answer from %1 within %2 ms.")
                                        .arg(shown(url), QString::number(m_endpoint.timeoutMs)));

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool success = status >= 200 && status < 300;
    if (status == 0 || (success && reply->error() != QNetworkReply::NoError))
        throw Error(Error::Transport,
                    QStringLiteral("The call to %1 failed: %2.").arg(shown(url), reply->errorString()));

    if (!success) {
        if (detail::carriesFault(body)) {
            try {
                readResponse(body, iface, method, result, args);
            } catch (Error& e) {
                e.httpStatus = status;
                throw;
            }
        }
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        QString message = QStringLiteral("%1 answered HTTP %2").arg(shown(url), QString::number(status));
        if (!reason.isEmpty()) message += QLatin1Char(' ') + reason;
        const QUrl target = reply->header(QNetworkRequest::LocationHeader).toUrl();
        if (status >= 300 && status < 400 && target.isValid())
            message += QStringLiteral(", a redirect to %1 that is not followed").arg(shown(url.resolved(target)));
        Error error(Error::HttpStatus, message + QLatin1Char('.'));
        error.httpStatus = status;
        throw error;
    }

    try {
        readResponse(body, iface, method, result, args);
    } catch (Error& e) {
        e.httpStatus = status;
        throw;
    }
}

} // namespace soap
