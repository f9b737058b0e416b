// The generated typed clients against a local stand-in of the services: the request each sends
// and the typed answer (or fault) each gives back.
#include "fake_service.h"

#include "services/wscargas.h"
#include "services/wscte.h"
#include "soap/client.h"

#include <gtest/gtest.h>

#include <memory>

using namespace soaptest;

namespace {

QByteArray resposta(const QByteArray& op, const QByteArray& conteudo)
{
    return http(200, "OK", "text/xml; charset=utf-8",
                envelope("<" + op + R"(Response xmlns="http://tempuri.org/"><)" + op +
                         R"(Result xmlns:a="http://schemas.datacontract.org/2004/07/SGT.WebService" )"
                         R"(xmlns:i="http://www.w3.org/2001/XMLSchema-instance">)" + conteudo + "</" + op +
                         "Result></" + op + "Response>"));
}

} // namespace

TEST(ClienteGerado, UmaOperacaoDeCadaBindingIdaEVolta)
{
    services::wscargas::registerBinding();
    services::wscte::registerBinding();
    FakeService servico;
    ASSERT_TRUE(servico.listening());
    servico.answer = [](const FakeService::Call& c) -> QByteArray {
        if (c.soapAction.contains("ConfirmarFrete"))
            return resposta("ConfirmarFrete", "<a:Mensagem>Frete confirmado</a:Mensagem><a:Objeto>true</a:Objeto><a:Status>true</a:Status>");
        if (c.soapAction.contains("BuscarCTePorChave"))
            return resposta("BuscarCTePorChave",
                            R"(<a:Objeto xmlns:b="http://schemas.datacontract.org/2004/07/Dominio.ObjetosDeValor.Embarcador.CTe">)"
                            "<b:Chave>35261200000000000000570010000001231000001234</b:Chave><b:Numero>123</b:Numero>"
                            R"(<b:PesoTotal>1500.250</b:PesoTotal><b:Remetente i:nil="true"/></a:Objeto><a:Status>true</a:Status>)");
        return http(500, "Internal Server Error", "text/xml; charset=utf-8",
                    envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring xml:lang=\"pt-BR\">Protocolo inexistente"
                             "</faultstring></s:Fault>"));
    };
    const soap::Client client({servico.url(), 5000, {}, {}});

    services::wscargas::ICargasClient cargas(client);
    auto protocolo = std::make_unique<services::wscargas::Protocolos4>();
    protocolo->setprotocoloIntegracaoCarga(77);
    std::unique_ptr<services::wscargas::RetornoOfboolean2> r(cargas.ConfirmarFrete(protocolo.get()));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->Status() && r->Objeto());
    EXPECT_EQ(r->Mensagem(), QStringLiteral("Frete confirmado"));
    EXPECT_FALSE(r->CodigoMensagem_Specified());
    ASSERT_EQ(servico.calls.size(), 1u);
    EXPECT_EQ(servico.calls[0].soapAction, QByteArray("\"http://tempuri.org/ICargas/ConfirmarFrete\""));
    EXPECT_TRUE(servico.calls[0].body.contains(":protocoloIntegracaoCarga>77</")) << servico.calls[0].body.constData();
    // Members never assigned are not sent at all.
    EXPECT_FALSE(servico.calls[0].body.contains("Destinatario"));

    services::wscte::ICTeClient cte(client);
    std::unique_ptr<services::wscte::RetornoOfCTe_S2VakUsz2> c(cte.BuscarCTePorChave(QStringLiteral("3526")));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->Objeto(), nullptr);
    EXPECT_EQ(c->Objeto()->Chave(), QStringLiteral("35261200000000000000570010000001231000001234"));
    EXPECT_EQ(c->Objeto()->Numero(), 123);
    ASSERT_NE(c->Objeto()->PesoTotal(), nullptr);
    EXPECT_EQ(c->Objeto()->PesoTotal()->DecimalString(), QStringLiteral("1500.25"));
    EXPECT_TRUE(c->Objeto()->Remetente_Specified());
    EXPECT_EQ(c->Objeto()->Remetente(), nullptr);

    try {
        cte.ConfirmarPagamentoCTe(5, QStringLiteral("2026-12-15"), QString());
        ADD_FAILURE() << "a fault must throw";
    } catch (const soap::Error& e) {
        EXPECT_EQ(e.kind(), soap::Error::Fault);
        EXPECT_EQ(e.faultString, QStringLiteral("Protocolo inexistente"));
        EXPECT_EQ(e.httpStatus, 500);
    }
}
