// The generated typed clients against a local stand-in of the services: the request each sends
// and the typed answer (or fault) each gives back.
#include "fake_service.h"

#include "services/u_averbacaoseguroatm.h"
#include "services/wscargas.h"
#include "services/wscte.h"
#include "services/ws_cep.h"
#include "services/ws_pamcard.h"
#include "soap/client.h"

#include <gtest/gtest.h>

#include <memory>

using namespace soaptest;

namespace {

// Wraps conteudo in the two elements of a document-style reply, so op ConfirmarFrete yields
// ConfirmarFreteResponse around ConfirmarFreteResult. The prefixes a and i are declared on the
// Result element, so the content may use them freely, while any other prefix must be declared
// inside conteudo. The content is inserted without escaping and has to be well-formed XML already.
QByteArray resposta(const QByteArray& op, const QByteArray& conteudo)
{
    return http(200, "OK", "text/xml; charset=utf-8",
                envelope("<" + op + R"(Response xmlns="http://tempuri.org/"><)" + op +
                         R"(Result xmlns:a="http://schemas.datacontract.org/2004/07/SGT.WebService" )"
                         R"(xmlns:i="http://www.w3.org/2001/XMLSchema-instance">)" + conteudo + "</" + op +
                         "Result></" + op + "Response>"));
}

} // namespace

// Two bindings share one server and one soap::Client. The calls cover a plain result, a nested
// object with a nil member, and a fault.
TEST(ClienteGerado, UmaOperacaoDeCadaBindingIdaEVolta)
{
    services::wscargas::registerBinding();
    services::wscte::registerBinding();
    FakeService servico;
    ASSERT_TRUE(servico.listening());
    // The choice uses contains because the received action is the full quoted URI, not the bare
    // operation name.
    servico.answer = [](const FakeService::Call& c) -> QByteArray {
        if (c.soapAction.contains("ConfirmarFrete"))
            return resposta("ConfirmarFrete", "<a:Mensagem>Frete confirmado</a:Mensagem><a:Objeto>true</a:Objeto><a:Status>true</a:Status>");
        // This reply sets up three cases for the checks below: a decimal with a trailing zero, a
        // member present but nil, and an object whose members live in a second namespace, declared
        // as b on the Objeto element.
        if (c.soapAction.contains("BuscarCTePorChave"))
            return resposta("BuscarCTePorChave",
                            R"(<a:Objeto xmlns:b="http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe">)"
                            "<b:Chave>35261200000000000000570010000001231000001234</b:Chave><b:Numero>123</b:Numero>"
                            R"(<b:PesoTotal>1500.250</b:PesoTotal><b:Remetente i:nil="true"/></a:Objeto><a:Status>true</a:Status>)");
        // Each action not matched above gets this fault. ConfirmarPagamentoCTe lands here on
        // purpose; if one of the other two calls sent a wrong action, it would land here too and
        // throw outside the try block.
        return http(500, "Internal Server Error", "text/xml; charset=utf-8",
                    envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring xml:lang=\"pt-BR\">Protocolo inexistente"
                             "</faultstring></s:Fault>"));
    };
    const soap::Client client({servico.url(), 5000, {}, {}});

    services::wscargas::ICargasClient cargas(client);
    auto protocolo = std::make_unique<services::wscargas::Protocolos4>();
    protocolo->setprotocoloIntegracaoCarga(77);
    // The call returns a raw pointer that the test must free, hence the unique_ptr. The request
    // object is only lent and stays with protocolo.
    std::unique_ptr<services::wscargas::RetornoOfboolean2> r(cargas.ConfirmarFrete(protocolo.get()));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Status() && r->Objeto());
    EXPECT_EQ(r->Mensagem(), QStringLiteral("Frete confirmado"));
    // The reply has no CodigoMensagem element, so its flag stays false. Compare Remetente below,
    // which arrives as nil and counts as specified.
    EXPECT_FALSE(r->CodigoMensagem_Specified());
    // Fatal, because the lines after it index calls[0].
    ASSERT_EQ(servico.calls.size(), 1u);
    EXPECT_EQ(servico.calls[0].soapAction, QByteArray("\"http://tempuri.org/ICargas/ConfirmarFrete\""));
    // The pattern begins at the colon, so it requires a namespace prefix on the element but
    // accepts whatever prefix the client picks.
    EXPECT_TRUE(servico.calls[0].body.contains(":protocoloIntegracaoCarga>77</")) << servico.calls[0].body.constData();
    // Members never assigned are not sent at all.
    EXPECT_FALSE(servico.calls[0].body.contains("Destinatario"));

    services::wscte::ICTeClient cte(client);
    // The server answers by action alone, so the short key sent here need not match the 44-digit
    // key that comes back.
    std::unique_ptr<services::wscte::RetornoOfCTe_S2VakUsz2> c(cte.BuscarCTePorChave(QStringLiteral("3526")));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Objeto(), nullptr);
    EXPECT_EQ(c->Objeto()->Chave(), QStringLiteral("35261200000000000000570010000001231000001234"));
    EXPECT_EQ(c->Objeto()->Numero(), 123);
    ASSERT_NE(c->Objeto()->PesoTotal(), nullptr);
    // The reply says 1500.250; the decimal's text form drops the trailing zero.
    EXPECT_EQ(c->Objeto()->PesoTotal()->DecimalString(), QStringLiteral("1500.25"));
    // A nil element was still present in the reply, so the flag is true while the pointer is null.
    // Both checks are needed to tell nil from absent.
    EXPECT_TRUE(c->Objeto()->Remetente_Specified());
    EXPECT_EQ(c->Objeto()->Remetente(), nullptr);

    try {
        cte.ConfirmarPagamentoCTe(5, QStringLiteral("2026-12-15"), QString());
        // Reached only when the call returns normally; without it a missing exception would let
        // the test pass unnoticed.
        ADD_FAILURE() << "a fault must throw";
    } catch (const soap::Error& e) {
        // The status is 500, yet the error must be classed as a fault with the server's text,
        // which means the body was parsed and not discarded because of the status.
        EXPECT_EQ(e.kind(), soap::Error::Fault);
        EXPECT_EQ(e.faultString, QStringLiteral("Protocolo inexistente"));
        EXPECT_EQ(e.httpStatus, 500);
    }
}

namespace {

// Builds an RPC-style reply, with the operation element in the namespace ns and the xsd, xsi and
// SOAP-ENC prefixes ready for typed content. Nothing is converted: charset is only announced, so
// conteudo must already hold bytes in that encoding.
QByteArray respostaRpc(const QByteArray& op, const QByteArray& ns, const QByteArray& conteudo, const QByteArray& charset = "utf-8")
{
    const QByteArray corpo =
        R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
        R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
        R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body )"
        R"(SOAP-ENV:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><NS1:)" + op + R"(Response xmlns:NS1=")" + ns +
        R"(">)" + conteudo + "</NS1:" + op + "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The charset goes into both the HTTP header and the XML declaration, so the two never
    // disagree.
    return http(200, "OK", "text/xml; charset=" + charset, "<?xml version=\"1.0\" encoding=\"" + charset + "\"?>" + corpo);
}

} // namespace

TEST(ClienteGerado, RpcComArrayDeObjetosEParametrosDeVoltaEIso88591)
{
    services::ws_cep::registerBinding();
    services::u_averbacaoseguroatm::registerBinding();
    FakeService servico;
    ASSERT_TRUE(servico.listening());
    servico.answer = [](const FakeService::Call& c) -> QByteArray {
        // These comparisons are exact, so the quotes, the namespace and the operation after the
        // hash sign are all checked by the choice of reply itself.
        if (c.soapAction == "\"urn:U_SDM-ISDMCep#ConsultaCep\"")
            return respostaRpc("ConsultaCep", "urn:U_SDM-ISDMCep",
                               R"(<return xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="NS2:CepStruct[1]" xmlns:NS2="urn:ActionWebService">)"
                               R"(<item xsi:type="NS2:CepStruct"><cod_munic xsi:type="xsd:string">3550308</cod_munic>)"
                               R"(<cep xsi:type="xsd:string">01001000</cep><endereco xsi:type="xsd:string">Praça da Sé</endereco>)"
                               R"(<uf xsi:type="xsd:string">SP</uf></item></return>)");
        // The return value comes first, followed by the parameters that travel back, each as a
        // sibling element named after its parameter.
        if (c.soapAction == "\"urn:U_SDM-ISDMCep#AS_ApplyUpdates\"")
            return respostaRpc("AS_ApplyUpdates", "urn:U_SDM-ISDMCep",
                               R"(<return xsi:type="xsd:string">aplicado</return><OwnerData xsi:type="xsd:int">42</OwnerData>)"
                               R"(<ErrorCount xsi:type="xsd:int">3</ErrorCount>)");
        if (c.soapAction == "\"urn:ATMWebSvr#averbaCTe\"") {
            // In ISO-8859-1 each accented letter is a single byte, so decoding this reply as UTF-8
            // would not give the expected text.
            QByteArray texto = QStringLiteral("Averbação concluída").toLatin1();
            return respostaRpc("averbaCTe", "urn:ATMWebSvr", "<return xsi:type=\"xsd:string\">" + texto + "</return>", "ISO-8859-1");
        }
        // An unexpected action gets a reply that is not SOAP at all, so a wrong header cannot pass
        // for a valid answer.
        return http(404, "Not Found", "text/plain", "?");
    };
    const soap::Client client({servico.url(), 5000, {}, {}});

    services::ws_cep::ISDMCepClient cep(client);
    services::ws_cep::CepStructArray lista = cep.ConsultaCep(QStringLiteral("hash"), QStringLiteral("01001-000"), QString());
    ASSERT_EQ(lista.size(), 1u);
    // The list holds raw pointers that the caller frees; this takes over its only element, after
    // the size check has made index 0 valid.
    std::unique_ptr<services::ws_cep::CepStruct> primeiro(lista[0]);
    EXPECT_EQ(primeiro->endereco(), QStringLiteral("Praça da Sé"));
    EXPECT_EQ(primeiro->uf(), QStringLiteral("SP"));
    EXPECT_TRUE(servico.calls.back().body.contains("encodingStyle")) << servico.calls.back().body.constData();

    // var parameters go out and come back; out parameters only come back.
    QVariant dono(QStringLiteral("antes"));
    // The starting values, antes and -1, differ from the 42 and 3 in the reply, so the checks
    // prove that both variables were written.
    std::int32_t erros = -1;
    const QVariant r = cep.AS_ApplyUpdates(QStringLiteral("prov"), QVariant(7), 10, dono, erros);
    EXPECT_EQ(r.toString(), QStringLiteral("aplicado"));
    EXPECT_EQ(dono.toInt(), 42);
    EXPECT_EQ(erros, 3);
    // The recorded body keeps the value as sent, although dono itself has been overwritten with 42
    // by now.
    EXPECT_TRUE(servico.calls.back().body.contains(">antes<"));
    EXPECT_FALSE(servico.calls.back().body.contains("ErrorCount"));

    services::u_averbacaoseguroatm::ATMWebSvrPortTypeClient atm(client);
    // The last argument is markup passed as an ordinary string parameter, with accents to exercise
    // the encoding of the request.
    const QString resposta = atm.averbaCTe(QStringLiteral("usuário"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("<CTe>Conceição</CTe>"));
    EXPECT_EQ(resposta, QStringLiteral("Averbação concluída"));
    const FakeService::Call& ida = servico.calls.back();
    EXPECT_EQ(ida.contentType, QByteArray("text/xml; charset=ISO-8859-1"));
    EXPECT_TRUE(ida.body.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")) << ida.body.left(60).constData();
    // Conceição takes 9 bytes in ISO-8859-1 and 11 in UTF-8, so a body sent as UTF-8 under this
    // header would not match.
    EXPECT_TRUE(ida.body.contains(QStringLiteral("Conceição").toLatin1())) << "the text goes as ISO-8859-1 bytes";
}

TEST(ClienteGerado, PagamentoDeFreteComParesChaveValor)
{
    services::ws_pamcard::registerBinding();
    FakeService servico;
    ASSERT_TRUE(servico.listening());
    // The reply ignores the call, since this binding sends an empty action, as checked below, and
    // only one operation is used.
    servico.answer = [](const FakeService::Call&) -> QByteArray {
        return http(200, "OK", "text/xml; charset=utf-8",
                    envelope(R"(<ns2:executeResponse xmlns:ns2="http://pagamento-frete.invalid/"><return>)"
                             "<fields><key>mensagem.codigo</key><value>0</value></fields>"
                             "<fields><key>mensagem.descricao</key><value>Operação efetuada</value></fields>"
                             "</return></ns2:executeResponse>"));
    };
    const soap::Client client({servico.url(), 5000, {}, {}});
    services::ws_pamcard::WSTransacionalClient pagamento(client);

    using namespace services::ws_pamcard;
    auto pedido = std::make_unique<requestTO>();
    pedido->setcontext(QStringLiteral("FindContract"));
    responseTO campos;
    // Only the first pair is spelled out: it fixes the element type as a pair of const char
    // pointers, and the second braced item converts to it.
    for (auto [k, v] : {std::pair{"viagem.contratante.documento.numero", "00000000000191"}, {"viagem.id", "77"}}) {
        // The raw pointers move with the list into pedido, and the test does not delete them
        // itself.
        auto* f = new fieldTO;
        f->setkey(QString::fromLatin1(k));
        f->setvalue(QString::fromLatin1(v));
        campos.push_back(f);
    }
    pedido->setfields(std::move(campos));
    responseTO resposta = pagamento.execute(pedido.get());
    ASSERT_EQ(resposta.size(), 2u);
    EXPECT_EQ(resposta[1]->value(), QStringLiteral("Operação efetuada"));
    // The items of the returned list belong to the caller, unlike those handed over in the
    // request.
    for (fieldTO* f : resposta) delete f;

    // Every request is a list of key/value pairs under one requestTO, without a wrapper
    // around the list and without namespace on the parameter.
    const QByteArray ida = servico.calls.back().body;
    // The header value is two quote characters, an empty action that is still sent.
    EXPECT_EQ(servico.calls.back().soapAction, QByteArray("\"\""));
    // The tag is left open in the pattern so that further attributes may follow the empty xmlns.
    EXPECT_TRUE(ida.contains("<arg0 xmlns=\"\"")) << ida.constData();
    // The match runs across element borders, so it also fixes the order: context first, then the
    // first pair, with key leading and no whitespace between them.
    EXPECT_TRUE(ida.contains("<context>FindContract</context><fields><key>viagem.contratante.documento.numero</key>"))
        << ida.constData();
    EXPECT_EQ(ida.count("<fields>"), 2);
}
