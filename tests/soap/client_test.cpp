// The HTTP client against a service played by the test: a plain TCP server on 127.0.0.1 that
// reads each request as it comes and answers with the bytes the case gives it.
#include "fake_service.h"
#include "fixture_binding.h"

#include "soap/client.h"
#include "soap/ownership.h"
#include "soap/registry.h"
#include "soap/xml.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace soaptest;
using fixture::IAmostra;
using fixture::RetornoOfboolean2;

constexpr int kNada = 1; // IAmostra's operation without parameters

QByteArray answerOf(const char* operation)
{
    const QByteArray op(operation);
    return envelope("<" + op + R"(Response xmlns="http://tempuri.org/"><)" + op +
                    R"(Result xmlns:a="http://schemas.datacontract.org/2004/07/SGT.WebService" )"
                    R"(xmlns:i="http://www.w3.org/2001/XMLSchema-instance">)"
                    "<a:Mensagem>Pedido recebido às 10h</a:Mensagem><a:Status>true</a:Status></" +
                    op + "Result></" + op + "Response>");
}

const QByteArray kXml = "text/xml; charset=utf-8";

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture::registerBinding();
        ASSERT_TRUE(service.listening());
    }

    // Calls Nada and hands the answer over, owned.
    std::unique_ptr<RetornoOfboolean2> callNada(const soap::Endpoint& endpoint)
    {
        RetornoOfboolean2* result = nullptr;
        soap::Client(endpoint).invoke(IAmostra::info, kNada, nullptr, &result);
        return std::unique_ptr<RetornoOfboolean2>(result);
    }

    // The error Nada ends in; the result slot must be left alone.
    soap::Error failure(const soap::Endpoint& endpoint)
    {
        RetornoOfboolean2* result = nullptr;
        try {
            soap::Client(endpoint).invoke(IAmostra::info, kNada, nullptr, &result);
        } catch (const soap::Error& e) {
            EXPECT_EQ(result, nullptr);
            return e;
        }
        delete result;
        ADD_FAILURE() << "the call succeeded";
        return soap::Error(soap::Error::Marshal, QString());
    }

    soap::Endpoint endpoint(const QUrl& url, int timeoutMs = 10000) const
    {
        soap::Endpoint e;
        e.url = url;
        e.timeoutMs = timeoutMs;
        return e;
    }

    FakeService service;
};

TEST_F(ClientTest, PostsTheEnvelopeWithItsActionAndReadsTheAnswer)
{
    service.answer = [](const FakeService::Call&) { return http(200, "OK", kXml, answerOf("Nada")); };

    const auto result = callNada(endpoint(service.url()));

    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Status());
    EXPECT_EQ(result->Mensagem(), QStringLiteral("Pedido recebido às 10h"));
    ASSERT_EQ(service.calls.size(), 1u);
    const FakeService::Call& call = service.calls[0];
    const soap::Request expected = soap::buildRequest(IAmostra::info, kNada, nullptr);
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.path, "/Amostra.svc");
    EXPECT_EQ(call.soapAction, "\"http://tempuri.org/IAmostra/Nada\"");
    EXPECT_EQ(call.contentType, expected.contentType);
    EXPECT_EQ(call.body, expected.body);
    EXPECT_TRUE(call.authorization.isEmpty());
}

TEST_F(ClientTest, AnEmptyActionIsSentAsTwoQuotes)
{
    // A plain-HTTP interface registered as RPC, and a document one, both without an action;
    // the first operation has no result.
    QString login = QStringLiteral("operador"), texto = QStringLiteral("t");
    const void* registrar[] = {&login, &texto};
    fixture::requestTO request;
    fixture::requestTO* arg0 = &request;
    const void* execute[] = {&arg0};
    fixture::responseTO fields;
    struct Case {
        const soap::InterfaceInfo& iface;
        int method;
        const void* const* args;
        void* result;
        QByteArray answer;
    };
    const Case cases[] = {
        {fixture::IAmostraGet::info, 1, registrar, nullptr,
         envelope(R"(<ns1:RegistrarResponse xmlns:ns1="http://servico.invalid/amostra/Service.asmx"/>)")},
        {fixture::IAmostraTransacional::info, 0, execute, &fields,
         envelope(R"(<ns2:executeResponse xmlns:ns2="http://pagamento.invalid/"><return>)"
                  "<fields><key>k</key></fields></return></ns2:executeResponse>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iface.name);
        service.calls.clear();
        service.answer = [&c](const FakeService::Call&) { return http(200, "OK", kXml, c.answer); };

        soap::Client(endpoint(service.url())).invoke(c.iface, c.method, c.args, c.result);

        ASSERT_EQ(service.calls.size(), 1u);
        EXPECT_EQ(service.calls[0].soapAction, "\"\"");
        EXPECT_EQ(service.calls[0].body, soap::buildRequest(c.iface, c.method, c.args).body);
    }
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->key(), QStringLiteral("k"));
    soap::freeArray(fields);
}

TEST_F(ClientTest, VarAndOutParametersComeBackThroughInvoke)
{
    service.answer = [](const FakeService::Call&) {
        return http(200, "OK", kXml,
                    envelope(R"(<ns1:TrocarResponse xmlns:ns1="urn:Amostra-IAmostraRpc" )"
                             R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                             R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema">)"
                             R"(<dados xsi:type="xsd:string">depois</dados><total xsi:type="xsd:int">5</total>)"
                             R"(<return xsi:type="xsd:boolean">true</return></ns1:TrocarResponse>)"));
    };
    QString nome = QStringLiteral("n");
    QVariant dados(QStringLiteral("antes"));
    std::int32_t total = 0;
    const void* args[] = {&nome, &dados, &total};
    QVariant result;

    soap::Client(endpoint(service.url())).invoke(fixture::IAmostraRpc::info, 3, args, &result);

    EXPECT_EQ(result, QVariant(true));
    EXPECT_EQ(dados, QVariant(QStringLiteral("depois")));
    EXPECT_EQ(total, 5);
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_TRUE(service.calls[0].body.contains("antes"));
    EXPECT_FALSE(service.calls[0].body.contains("total"));
}

struct FailureCase {
    const char* name;
    QByteArray answer;
    soap::Error::Kind kind;
    int httpStatus;
    const char* inMessage; // a piece of the message, empty when the kind says it all
};

TEST_F(ClientTest, AnswersThatAreNotTheResultEndInTheirOwnError)
{
    const QByteArray fault = envelope("<s:Fault><faultcode>s:Client</faultcode>"
                                      "<faultstring xml:lang=\"pt-BR\">Pedido sem número</faultstring></s:Fault>");
    const QByteArray page = "<html><body><h1>Service Unavailable</h1></body></html>";
    const FailureCase cases[] = {
        {"fault under 500", http(500, "Internal Server Error", kXml, fault), soap::Error::Fault, 500, ""},
        {"fault under 200", http(200, "OK", kXml, fault), soap::Error::Fault, 200, ""},
        {"junk under 200", http(200, "OK", kXml, "not an envelope at all"), soap::Error::Malformed, 200, ""},
        {"another operation's answer", http(200, "OK", kXml, answerOf("Enviar")), soap::Error::Malformed, 200, ""},
        {"empty 200", http(200, "OK", kXml, ""), soap::Error::Malformed, 200, ""},
        {"plain 404", http(404, "Not Found", "text/plain", "no such service"), soap::Error::HttpStatus, 404,
         "404"},
        {"proxy page under 500", http(500, "Internal Server Error", "text/html", page), soap::Error::HttpStatus,
         500, "500"},
        {"envelope without fault under 503", http(503, "Service Unavailable", kXml, answerOf("Nada")),
         soap::Error::HttpStatus, 503, "503"},
        {"answer declared too large",
         "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 200000000\r\n\r\n<s:Envelope",
         soap::Error::Malformed, 0, "larger than"},
        // Another host name for the same server: followed, it would show as a second call.
        {"redirect to another host",
         http(307, "Temporary Redirect", "text/plain", "",
              "Location: " + service.url(QStringLiteral("localhost")).toEncoded() + "\r\n"),
         soap::Error::HttpStatus, 307, "not followed"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        service.calls.clear();
        service.answer = [&c](const FakeService::Call&) { return c.answer; };

        const soap::Error e = failure(endpoint(service.url()));

        EXPECT_EQ(e.kind(), c.kind) << e.message().toStdString();
        if (c.httpStatus) {
            EXPECT_EQ(e.httpStatus, c.httpStatus);
        }
        EXPECT_TRUE(e.message().contains(QLatin1String(c.inMessage))) << e.message().toStdString();
        EXPECT_EQ(service.calls.size(), 1u);
        if (e.kind() == soap::Error::Fault) {
            EXPECT_TRUE(e.faultCode.contains(QLatin1String("Client"))) << e.faultCode.toStdString();
            EXPECT_EQ(e.faultString, QStringLiteral("Pedido sem número"));
        }
    }
}

TEST_F(ClientTest, GivesUpAtTheTimeLimit)
{
    QElapsedTimer clock;
    clock.start();

    const soap::Error e = failure(endpoint(service.url(), 300));

    EXPECT_EQ(e.kind(), soap::Error::Timeout) << e.message().toStdString();
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(e.message().contains(service.url().toString())) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QLatin1String("300 ms"))) << e.message().toStdString();
    EXPECT_EQ(service.calls.size(), 1u);
}

TEST_F(ClientTest, AnUnreachableServiceIsATransportError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/Amostra.svc").arg(closed.serverPort()));
    closed.close();

    const soap::Error e = failure(endpoint(url));

    EXPECT_EQ(e.kind(), soap::Error::Transport) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(url.toString())) << e.message().toStdString();
}

TEST_F(ClientTest, CredentialsGoAsBasicToThisMachine)
{
    service.answer = [](const FakeService::Call&) { return http(200, "OK", kXml, answerOf("Nada")); };
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        service.calls.clear();
        soap::Endpoint e = endpoint(service.url(QLatin1String(host)));
        e.userName = QStringLiteral("operação");
        e.password = QStringLiteral("s3nh@ segura");

        EXPECT_NE(callNada(e), nullptr);

        ASSERT_EQ(service.calls.size(), 1u);
        EXPECT_EQ(service.calls[0].authorization, "Basic " + QByteArray("operação:s3nh@ segura").toBase64());
    }
}

TEST_F(ClientTest, CredentialsAreNotSentOverPlainHttpToAnotherHost)
{
    // 0.0.0.0 is not a loopback address, yet on Linux a connection to it reaches this machine:
    // without credentials the same address gets through to the test's server, so a refused call
    // that leaves the server untouched was refused before connecting.
    service.answer = [](const FakeService::Call&) { return http(200, "OK", kXml, answerOf("Nada")); };
    ASSERT_NE(callNada(endpoint(service.url(QStringLiteral("0.0.0.0")))), nullptr);
    ASSERT_EQ(service.connections, 1);

    soap::Endpoint inFields = endpoint(service.url(QStringLiteral("0.0.0.0")));
    inFields.userName = QStringLiteral("operador");
    inFields.password = QStringLiteral("segredo-do-campo");
    soap::Endpoint inUrl = endpoint(service.url(QStringLiteral("0.0.0.0")));
    inUrl.url.setUserName(QStringLiteral("operador"));
    inUrl.url.setPassword(QStringLiteral("segredo-do-endereco"));
    for (const soap::Endpoint& e : {inFields, inUrl}) {
        SCOPED_TRACE(e.password.isEmpty() ? "in the address" : "in the endpoint");

        const soap::Error error = failure(e);

        EXPECT_EQ(error.kind(), soap::Error::Transport) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains(QLatin1String("plain http"))) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(QLatin1String("segredo"))) << error.message().toStdString();
        EXPECT_EQ(service.connections, 1);
    }
}

} // namespace
