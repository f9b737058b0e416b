// The generated bindings as the SOAP runtime sees them after load: what each registered, the
// requests each operation writes (checked by xmllint against schemas generated from the same
// descriptions), and every class through XML and back.

#include "soap_samples.h"

#include "services/all_bindings.h"
#include "services/invoicecareservices1.h"
#include "services/u_averbacaoseguroatm.h"
#include "services/u_roterizacaovisilogws.h"
#include "services/wscargas.h"
#include "services/wscte.h"
#include "services/ws_cep.h"
#include "services/wsintegracaoravex.h"
#include "services/wsintegracaosafetrace.h"
#include "services/ws_mde.h"
#include "services/wsmdfe.h"
#include "services/wsnfe.h"
#include "services/ws_pamcard.h"
#include "soap/registry.h"
#include "soap/xml.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <string>

namespace {

struct Binding {
    const soap::BindingInfo* info;
    const char* schemaFolder;
    bool dataContract;
    int operations, classes, arrays, enumerations, namedStrings;
};

// What each binding declares: for the four data-contract services the sizes their contracts
// state (each complex type as a type class and an element class); for the others what their
// contracts list. Array-valued members are checked one by one below: only the members of the
// types a contract spells out are known.
const Binding kBindings[] = {
    {&services::ws_cep::bindingInfo, "ws_cep", false, 9, 1, 1, 0, 0},
    {&services::wsintegracaoravex::bindingInfo, "wsintegracaoravex", false, 27 + 11 + 11, 35, 16, 0, 0},
    {&services::wsintegracaosafetrace::bindingInfo, "wsintegracaosafetrace", false, 1, 0, 0, 0, 0},
    {&services::wscargas::bindingInfo, "wscargas", true, 101, 2 * 234, 89, 91, 0},
    {&services::wsnfe::bindingInfo, "wsnfe", true, 34, 2 * 87, 30, 50, 0},
    {&services::wscte::bindingInfo, "wscte", true, 42, 2 * 119, 49, 62, 0},
    {&services::wsmdfe::bindingInfo, "wsmdfe", true, 11, 2 * 47, 17, 32, 0},
    {&services::invoicecareservices1::bindingInfo, "invoicecareservices1", false, 2, 0, 0, 0, 2},
    {&services::u_roterizacaovisilogws::bindingInfo, "u_roterizacaovisilogws", false, 3, 0, 0, 0, 0},
    {&services::ws_pamcard::bindingInfo, "ws_pamcard", false, 1, 2, 1, 0, 0},
    {&services::u_averbacaoseguroatm::bindingInfo, "u_averbacaoseguroatm", false, 7, 0, 0, 0, 0},
    {&services::ws_mde::bindingInfo, "ws_mde", false, 9, 1, 1, 0, 0},
};

const Binding& binding(const char* name)
{
    for (const Binding& b : kBindings)
        if (std::string_view(b.info->name) == name) return b;
    throw std::logic_error(name);
}

void registerAll() { services::registerEveryBinding(); }

std::string sv(std::string_view v) { return std::string(v); }

QString tempFolder()
{
    const QString base = QString::fromLocal8Bit(qgetenv("ORBIS_TEST_TMP"));
    QDir().mkpath(base);
    return QDir(base).filePath(QStringLiteral("soapXXXXXX"));
}

QString schemaPath(const Binding& b)
{
    return QStringLiteral(ORBIS_SCHEMA_DIR "/%1/envelope.xsd").arg(QLatin1String(b.schemaFolder));
}

// Runs xmllint over the files against the binding's schemas; returns its report when it fails.
QString validate(const Binding& b, const QStringList& files, bool withSchema = true)
{
    QProcess p;
    QStringList args{QStringLiteral("--noout")};
    if (withSchema) args << QStringLiteral("--schema") << schemaPath(b);
    args += files;
    p.start(QStringLiteral(ORBIS_XMLLINT), args);
    if (!p.waitForFinished(120000)) return QStringLiteral("xmllint did not run: ") + p.errorString();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    return QString::fromUtf8(p.readAllStandardError()).left(4000);
}

const soap::ArrayInfo* arrayOf(const soap::PropertyInfo& p)
{
    return p.kind == soap::Kind::Array ? static_cast<const soap::ArrayInfo*>(p.type) : nullptr;
}

} // namespace

TEST(Registro, CadaBindingRegistraOQueOContratoDeclara)
{
    registerAll();
    const auto& inv = soap::InvRegistry();
    const auto& rem = soap::RemClassRegistry();
    for (const Binding& b : kBindings) {
        SCOPED_TRACE(b.info->name);
        int operations = 0;
        for (int i = 0; i < b.info->interfaceCount; ++i) {
            const soap::InterfaceInfo* iface = b.info->interfaces[i];
            ASSERT_NE(inv.interfaceEntry(iface), nullptr);
            operations += iface->methodCount;
            // Method entries are the data-contract services' (and the freight-payment one's).
            const std::size_t entries = inv.methods(iface) ? inv.methods(iface)->size() : 0;
            if (b.dataContract) {
                EXPECT_EQ(int(entries), iface->methodCount);
            } else {
                EXPECT_EQ(entries, std::string_view(iface->name) == "WSTransacional" ? 1u : 0u) << iface->name;
            }
        }
        EXPECT_EQ(operations, b.operations);

        int classes = 0, arrays = 0, enums = 0, named = 0, arrayMembers = 0;
        for (int i = 0; i < b.info->typeCount; ++i) {
            const soap::TypeInfo* t = b.info->types[i];
            const soap::ClassEntry* e = rem.entry(t);
            ASSERT_NE(e, nullptr) << t->name;
            // The registered name is the XML name; the external name carries it whenever the
            // C++ name differs.
            EXPECT_EQ(sv(e->externalName), sv(e->name) == t->name ? "" : sv(e->name)) << t->name;
            EXPECT_FALSE(e->scalar);
            switch (t->typeKind) {
            case soap::TypeKind::Class: {
                ++classes;
                auto* c = static_cast<const soap::ClassInfo*>(t);
                for (int k = 0; b.dataContract && k < c->propertyCount; ++k) {
                    const soap::PropertyInfo& p = c->properties[k];
                    const soap::ArrayInfo* a = arrayOf(p);
                    if (!a || a->itemKind == soap::Kind::Byte) continue;
                    ++arrayMembers;
                    const std::string item = a->itemType ? sv(rem.xmlName(a->itemType))
                                                         : (a->itemKind == soap::Kind::Integer ? "int"
                                                            : a->itemKind == soap::Kind::Variant ? "anyType"
                                                                                                 : "string");
                    EXPECT_EQ(sv(rem.externalPropName(c, p.name)), "[ArrayItemName=\"" + item + "\"]")
                        << c->name << '.' << p.name;
                }
                break;
            }
            case soap::TypeKind::Array: ++arrays; break;
            case soap::TypeKind::Enumeration: ++enums; break;
            case soap::TypeKind::NamedString: ++named; break;
            default: ADD_FAILURE() << "unexpected type " << t->name;
            }
        }
        EXPECT_EQ(classes, b.classes);
        EXPECT_EQ(arrays, b.arrays);
        EXPECT_EQ(enums, b.enumerations);
        EXPECT_EQ(named, b.namedStrings);
        if (b.dataContract) {
            EXPECT_GT(arrayMembers, 0);
        }
    }
}

// Writing and comparing read a slot through its const accessor, the reader fills it through the
// other: a pair that disagrees would send one member's value under another's name.
TEST(Registro, CadaAcessoDeLeituraChegaAoMesmoCampoQueODeEscrita)
{
    for (const Binding& b : kBindings) {
        SCOPED_TRACE(b.info->name);
        for (int i = 0; i < b.info->typeCount; ++i) {
            const soap::TypeInfo* t = b.info->types[i];
            if (t->typeKind == soap::TypeKind::Array) {
                const auto* a = static_cast<const soap::ArrayInfo*>(t);
                void* array = a->create();
                a->resize(array, 2);
                EXPECT_EQ(a->constAt(array, 1), a->at(array, 1)) << t->name;
                a->destroy(array);
                continue;
            }
            if (t->typeKind != soap::TypeKind::Class) continue;
            const auto* c = static_cast<const soap::ClassInfo*>(t);
            const std::unique_ptr<soap::TRemotable> o(c->create());
            soap::forEachProperty(*c, [&](const soap::PropertyInfo& p) {
                EXPECT_EQ(p.constField(o.get()), p.field(o.get())) << t->name << '.' << p.name;
                ASSERT_EQ(p.constSpecified == nullptr, p.specified == nullptr) << t->name << '.' << p.name;
                if (p.specified) {
                    EXPECT_EQ(p.constSpecified(o.get()), p.specified(o.get())) << t->name << '.' << p.name;
                }
            });
        }
    }
}

TEST(Registro, NomesDeItemDosBindingsExplicitos)
{
    registerAll();
    const auto& rem = soap::RemClassRegistry();
    using namespace services;
    // Registered where the contract names the item element; the other arrays keep the
    // runtime's default naming and have no entry.
    const std::tuple<const soap::TypeInfo*, const char*, const char*> casos[] = {
        {&wsintegracaoravex::sgrRetornaReservasCliente::staticInfo, "Table", "[ArrayItemName=\"Table1\"]"},
        {&wsintegracaoravex::programacao::staticInfo, "destinatarios", "[ArrayItemName=\"DestinatarioProgramacao\"]"},
        {&wsintegracaoravex::Anomalia::staticInfo, "ItensDevolvidos", "[ArrayItemName=\"ItemAnomalia\"]"},
        {&wsintegracaoravex::RoteiroViagem::staticInfo, "Coordenadas", "[ArrayItemName=\"CoordenadaRoteiro\"]"},
        {&wsintegracaoravex::ViagemPlanejada::staticInfo, "Entregas", "[ArrayItemName=\"EntregaPlanejada\"]"},
        {&wsintegracaoravex::RetornoDevolucao::staticInfo, "ItensDevolvidos", "[ArrayItemName=\"ItemDevolucao\"]"},
        {&wsintegracaoravex::Viagem::staticInfo, "Entregas", ""},
        {&wsintegracaoravex::Entrega::staticInfo, "NotasFiscais", ""},
        {&wsintegracaoravex::NotaFiscal::staticInfo, "Itens", ""},
        {&ws_pamcard::requestTO::staticInfo, "fields", "[ArrayItemName=\"fields\"]"},
    };
    for (auto [type, prop, text] : casos) EXPECT_EQ(sv(rem.externalPropName(type, prop)), text) << type->name << '.' << prop;

    // Flags as the contract gives them: none at all for the RPC bindings' members.
    auto flagsOf = [](const soap::ClassInfo& c, std::string_view name) {
        for (int i = 0; i < c.propertyCount; ++i)
            if (name == c.properties[i].name) return std::pair<int, bool>{c.properties[i].flags, c.properties[i].hasIndex};
        return std::pair<int, bool>{-1, false};
    };
    EXPECT_EQ(flagsOf(ws_pamcard::requestTO::staticInfo, "fields"), (std::pair<int, bool>{15, true}));
    EXPECT_EQ(flagsOf(ws_pamcard::requestTO::staticInfo, "context"), (std::pair<int, bool>{9, true}));
    EXPECT_EQ(flagsOf(wsintegracaoravex::ReturnDataset::staticInfo, "schema"), (std::pair<int, bool>{128, true}));
    EXPECT_EQ(flagsOf(wsintegracaoravex::Viagem::staticInfo, "IdCliente"), (std::pair<int, bool>{4, true}));
    EXPECT_EQ(flagsOf(wsintegracaoravex::Viagem::staticInfo, "ViagemPrioritaria"), (std::pair<int, bool>{0, false}));
    EXPECT_EQ(flagsOf(ws_cep::CepStruct::staticInfo, "cep"), (std::pair<int, bool>{0, false}));
    EXPECT_EQ(flagsOf(ws_mde::NFeStruct::staticInfo, "nnf"), (std::pair<int, bool>{0, false}));
}

TEST(Registro, ElementosDeMetodoENomeDeRetorno)
{
    registerAll();
    const auto& inv = soap::InvRegistry();
    for (const Binding& b : kBindings) {
        if (!b.dataContract) continue;
        const soap::InterfaceInfo* iface = b.info->interfaces[0];
        for (int i = 0; i < iface->methodCount; ++i) {
            const std::string op = iface->methods[i].name;
            const soap::MethodEntry* m = inv.methodEntry(iface, op);
            ASSERT_NE(m, nullptr) << op;
            EXPECT_EQ(sv(m->info), "[ReturnName=\"" + op + "Result\"]");
            EXPECT_EQ(m->flags, 5);
            const soap::ParamEntry* r = inv.paramEntry(iface, op, op + "Result");
            ASSERT_NE(r, nullptr) << op;
            EXPECT_EQ(sv(r->info), "[Namespace=\"http://schemas.datacontract.org/2004/07/SGT.WebService\"]");
            EXPECT_EQ(r->flags, 4);
        }
    }
    // The freight-payment service names its result "return", unqualified, items "fields".
    const soap::InterfaceInfo* t = &services::ws_pamcard::WSTransacional::info;
    const soap::MethodEntry* m = inv.methodEntry(t, "execute");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(sv(m->info), "[ReturnName=\"return\"]");
    EXPECT_EQ(m->flags, 9);
    ASSERT_EQ(inv.params(t)->size(), 2u);
    EXPECT_EQ(sv((*inv.params(t))[0].name), "arg0");
    EXPECT_EQ(sv((*inv.params(t))[0].info), "");
    EXPECT_EQ((*inv.params(t))[0].flags, 8);
    EXPECT_EQ(sv((*inv.params(t))[1].name), "return");
    EXPECT_EQ(sv((*inv.params(t))[1].info), "[ArrayItemName=\"fields\"]");
    EXPECT_EQ((*inv.params(t))[1].flags, 8);
}

TEST(Registro, MesmoNomeEmBindingsDiferentesSaoEntradasSeparadas)
{
    registerAll();
    const auto& rem = soap::RemClassRegistry();
    using namespace services;
    const std::pair<const soap::TypeInfo*, const soap::TypeInfo*> pares[] = {
        {&wscargas::RetornoOfboolean2::staticInfo, &wscte::RetornoOfboolean2::staticInfo},
        {&wscargas::RetornoOfboolean::staticInfo, &wscte::RetornoOfboolean::staticInfo},
        {&wscargas::ArrayOfint::info, &wscte::ArrayOfint::info},
        {&wscargas::PaginacaoOfint2::staticInfo, &wscte::PaginacaoOfint2::staticInfo},
        {&wscargas::FormaAverbacaoCTE_info, &wscte::FormaAverbacaoCTE_info},
        {&wscte::StreamBody::info, &wsnfe::StreamBody::info},
        {&wsnfe::StreamBody::info, &wsmdfe::StreamBody::info},
        {&wsnfe::RetornoOfboolean2::staticInfo, &wsmdfe::RetornoOfboolean2::staticInfo},
        {&wsnfe::Protocolos4::staticInfo, &wscargas::Protocolos4::staticInfo},
    };
    for (auto [a, b] : pares) {
        SCOPED_TRACE(a->name);
        ASSERT_NE(a, b);
        const soap::ClassEntry* ea = rem.entry(a);
        const soap::ClassEntry* eb = rem.entry(b);
        ASSERT_TRUE(ea && eb);
        EXPECT_NE(ea, eb);
        EXPECT_EQ(ea->type, a);
        EXPECT_EQ(eb->type, b);
        EXPECT_EQ(sv(ea->name), sv(eb->name));
        EXPECT_EQ(sv(ea->nameSpace), sv(eb->nameSpace));
    }
    // Each keeps what it registered: the cargo binding's enumeration has its values, the
    // freight-bill binding's has none, and neither registration overwrote the other.
    EXPECT_EQ(wscargas::FormaAverbacaoCTE_info.valueCount, 2);
    EXPECT_EQ(wscte::FormaAverbacaoCTE_info.valueCount, 0);
    EXPECT_EQ(sv(rem.externalPropName(&wscargas::PaginacaoOfint2::staticInfo, "Itens")), "[ArrayItemName=\"int\"]");
    EXPECT_EQ(sv(rem.externalPropName(&wscte::PaginacaoOfint2::staticInfo, "Itens")), "[ArrayItemName=\"int\"]");
}

TEST(Registro, AcaoSoapDeCadaOperacao)
{
    registerAll();
    const auto& inv = soap::InvRegistry();
    struct Caso {
        const soap::InterfaceInfo* iface;
        const char* op;
        const char* acao;
    } casos[] = {
        {&services::wscargas::ICargas::info, "AdicionarCarga", "http://tempuri.org/ICargas/AdicionarCarga"},
        {&services::wscargas::ICargas::info, "GerarEncaixeRetira", "http://tempuri.org/ICargas/GerarEncaixeRetira"},
        {&services::wscte::ICTe::info, "EnviarArquivoXMLCTe", "http://tempuri.org/ICTe/EnviarArquivoXMLCTe"},
        {&services::wsnfe::INFe::info, "EnviarImagemCanhoto", "http://tempuri.org/INFe/EnviarImagemCanhoto"},
        {&services::wsmdfe::IMDFe::info, "BuscarMDFes", "http://tempuri.org/IMDFe/BuscarMDFes"},
        {&services::ws_cep::ISDMCep::info, "ConsultaCep", "urn:U_SDM-ISDMCep#ConsultaCep"},
        {&services::ws_mde::ISDM::info, "ConsultaNotasDestinadas", "urn:U_SDM-ISDM#ConsultaNotasDestinadas"},
        {&services::u_averbacaoseguroatm::ATMWebSvrPortType::info, "averbaCTe", "urn:ATMWebSvr#averbaCTe"},
        {&services::invoicecareservices1::InvoiceCareServicesSoap::info, "ObterDadosNFe", "http://tempuri.org/ObterDadosNFe"},
        {&services::u_roterizacaovisilogws::VisiLog_Rotas_PRO_WSSoap::info, "getRotas", "http://tempuri.org/getRotas"},
        {&services::wsintegracaoravex::SiviraFullWebServiceSoap::info, "Autenticar",
         "http://servico.invalid/sivirafull/Service.asmx/Autenticar"},
        {&services::wsintegracaoravex::SiviraFullWebServiceHttpGet::info, "Autenticar", ""},
        {&services::wsintegracaoravex::SiviraFullWebServiceHttpPost::info, "Autenticar", ""},
        {&services::ws_pamcard::WSTransacional::info, "execute", ""},
        {&services::wsintegracaosafetrace::LeitorCarnesWS::info, "xml", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(inv.soapAction(c.iface, c.op), QString::fromLatin1(c.acao)) << c.op;

    // Namespace, encoding and style of every interface, in the order they register.
    struct Iface {
        const char* nome;
        const char* ns;
        const char* encoding;
        bool document;
    } esperado[] = {
        {"ISDMCep", "urn:U_SDM-ISDMCep", "utf-8", false},
        {"SiviraFullWebServiceSoap", "http://servico.invalid/sivirafull/Service.asmx", "utf-8", true},
        {"SiviraFullWebServiceHttpGet", "http://servico.invalid/sivirafull/Service.asmx", "utf-8", false},
        {"SiviraFullWebServiceHttpPost", "http://servico.invalid/sivirafull/Service.asmx", "utf-8", false},
        {"LeitorCarnesWS", "http://leitor-carnes.invalid/", "UTF-8", true},
        {"ICargas", "http://tempuri.org/", "utf-8", true},
        {"INFe", "http://tempuri.org/", "utf-8", true},
        {"ICTe", "http://tempuri.org/", "utf-8", true},
        {"IMDFe", "http://tempuri.org/", "utf-8", true},
        {"InvoiceCareServicesSoap", "http://tempuri.org/", "utf-8", true},
        {"VisiLog_Rotas_PRO_WSSoap", "http://tempuri.org/", "utf-8", true},
        {"WSTransacional", "http://pagamento-frete.invalid/", "", true},
        {"ATMWebSvrPortType", "urn:ATMWebSvr", "ISO-8859-1", false},
        {"ISDM", "urn:U_SDM-ISDM", "utf-8", false},
    };
    int k = 0;
    for (const Binding& b : kBindings)
        for (int i = 0; i < b.info->interfaceCount; ++i, ++k) {
            const soap::InterfaceEntry* e = inv.interfaceEntry(b.info->interfaces[i]);
            ASSERT_NE(e, nullptr);
            ASSERT_LT(k, int(std::size(esperado)));
            EXPECT_EQ(std::string(b.info->interfaces[i]->name), esperado[k].nome);
            EXPECT_EQ(sv(e->nameSpace), esperado[k].ns) << esperado[k].nome;
            EXPECT_EQ(sv(e->encoding), esperado[k].encoding) << esperado[k].nome;
            EXPECT_EQ(e->document, esperado[k].document) << esperado[k].nome;
            EXPECT_TRUE(e->documentation.empty() && e->externalName.empty());
        }
    EXPECT_EQ(k, int(std::size(esperado)));
}

TEST(Registro, EntradasDeParametroDosCasosEspeciais)
{
    registerAll();
    const auto& inv = soap::InvRegistry();
    const soap::InterfaceInfo* cargas = &services::wscargas::ICargas::info;
    const soap::InterfaceInfo* cte = &services::wscte::ICTe::info;
    const soap::InterfaceInfo* nfe = &services::wsnfe::INFe::info;
    const soap::InterfaceInfo* mdfe = &services::wsmdfe::IMDFe::info;
    const std::string message = "[Namespace=\"http://schemas.microsoft.com/Message\"]";
    const std::string dc = "http://schemas.datacontract.org/2004/07/";
    const std::string arrays = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
    struct Caso {
        const soap::InterfaceInfo* iface;
        std::string op, param;
        bool registrado;
        std::string info;
        int flags;
    } casos[] = {
        {cargas, "AverbarCarga", "forma", true, "[Namespace=\"" + dc + "Dominio.Enumeradores\"]", 0},
        {cargas, "AverbarCarga", "novoValorMercadoria", false, "", 0},
        {cargas, "AverbarCarga", "protocoloIntegracaoCarga", false, "", 0},
        {cargas, "AverbarCarga", "numeroBooking", true, "", 4},
        {cargas, "AtualizarFaixaTemperatura", "faixaInicial", true, "", 4},
        {cargas, "AtualizarFaixaTemperatura", "faixaFinal", true, "", 4},
        {cargas, "CriarFaixaTemperatura", "faixaInicial", false, "", 0},
        {cargas, "CriarFaixaTemperatura", "faixaFinal", false, "", 0},
        {cargas, "BuscarCargasPorTransportadorV2", "naoRetornarCargasComplementares", true, "", 4},
        {cargas, "InformarSeparacaoMercadoria", "separacaoMercadoriaConfirmada", false, "", 0},
        {cargas, "AtualizarPLPeObejtoPostalCorreios", "postagensCorreios", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.WebService.Carga\", ArrayItemName=\"PostagemCorreios\"]", 4},
        {cargas, "AgruparCargas", "ProtocoloCargas", true, "[Namespace=\"" + arrays + "\", ArrayItemName=\"int\"]", 4},
        {cargas, "ConfirmarIntegracaoCargasAgrupadas", "ListaProtocoloCarga", true,
         "[Namespace=\"" + arrays + "\", ArrayItemName=\"int\"]", 4},
        {cargas, "ConfirmarConsultaAlteracoesPedidosFinalizadas", "protocolosIntegracaoPedido", true,
         "[Namespace=\"" + arrays + "\", ArrayItemName=\"int\"]", 4},
        {cargas, "AtualizarStatusPreCarga", "etapas", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.WebService.GestaoPatio\", ArrayItemName=\"AtualizacaoStatusEtapa\"]", 4},
        {cargas, "VincularCargas", "protocolos", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.WebService.Carga\", ArrayItemName=\"Protocolos\"]", 4},
        {cargas, "DisponibilizarCargaPedidosDestinadoParaSeparacao", "pedidos", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.WebService.Carga\", ArrayItemName=\"Pedido\"]", 4},
        {cargas, "BuscarDocumentacao", "protocolo", true, "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.Embarcador.Documentos\"]", 4},
        {cargas, "BuscarCarga", "protocolo", true, "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.WebService.Carga\"]", 4},
        {cte, "EnviarArquivoXMLCTe", "arquivo", true, "[Namespace=\"http://schemas.microsoft.com/Message\"]", 0},
        {cte, "VerificarSituacaoCTe", "chavesCTe", true, "[Namespace=\"" + arrays + "\", ArrayItemName=\"string\"]", 4},
        {cte, "IntegrarDadosCTesAnteriores", "Ctes", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.Embarcador.CTe\", ArrayItemName=\"CTe\"]", 4},
        {cte, "IntegrarCTesAnteriores", "TokensXMLCtes", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.Embarcador.CTe\", ArrayItemName=\"TokenCte\"]", 4},
        {cte, "QuitarTituloCTe", "valorAcrescimo", false, "", 0},
        {cte, "QuitarTituloCTe", "valorDesconto", false, "", 0},
        {cte, "AnularCTe", "valorCTeSustituicao", false, "", 0},
        {cte, "AnularCTe", "cnpjTomador", true, "", 4},
        {nfe, "EnviarStreamImagemCanhoto", "imagem", true, message, 0},
        {nfe, "EnviarStreamImagemOcorrencia", "imagem", true, message, 0},
        {nfe, "EnviarArquivoXMLNFe", "arquivo", true, message, 0},
        {nfe, "EnviarXMLNotaFiscal", "arquivo", true, message, 0},
        {nfe, "IntegrarNotasFiscais", "TokensXMLNotasFiscais", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.Embarcador.NFe\", ArrayItemName=\"TokenNF\"]", 4},
        {nfe, "InformarNotasFiscaisPorNumeroControle", "notasFiscais", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.Embarcador.NFe\", ArrayItemName=\"NotaFiscal\"]", 4},
        {nfe, "EnvioNFeColeta", "listaLacres", true, "[Namespace=\"" + arrays + "\", ArrayItemName=\"string\"]", 4},
        {nfe, "EnvioNFeColeta", "listaChaves", true, "[Namespace=\"" + arrays + "\", ArrayItemName=\"string\"]", 4},
        {nfe, "EnvioNFeColeta", "taraContainer", false, "", 0},
        {nfe, "BuscarNotasPorNumeroCarga", "numerosCarga", true, "[Namespace=\"" + arrays + "\", ArrayItemName=\"string\"]", 4},
        {nfe, "VincularNotaFiscal", "listaNotasFiscaisChaves", true,
         "[Namespace=\"" + dc + "Dominio.ObjetosDeValor.Embarcador.NFe\", ArrayItemName=\"NotaFiscalChave\"]", 4},
        {nfe, "EnviarImagemCanhoto", "dataEntregaNotaCliente", true, "", 4},
        {nfe, "EnviarImagemCanhoto", "latitude", true, "", 4},
        {nfe, "EnviarImagemCanhoto", "usuario", false, "", 0},
        {mdfe, "AtualizarSituacaoMDFeAquaviario", "statusMDFe", true, "[Namespace=\"" + dc + "Dominio.Enumeradores\"]", 0},
        {mdfe, "AtualizarSituacaoMDFeAquaviario", "dataEvento", false, "", 0},
        {mdfe, "EnviarArquivoXMLMDFe", "arquivo", true, message, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.op + "." + c.param);
        const soap::ParamEntry* e = inv.paramEntry(c.iface, c.op, c.param);
        ASSERT_EQ(e != nullptr, c.registrado);
        if (!e) continue;
        EXPECT_EQ(sv(e->info), c.info);
        EXPECT_EQ(e->flags, c.flags);
        EXPECT_TRUE(e->externalName.empty());
    }
    // The return-format enumeration goes with flags 0 in each of the twelve operations taking it.
    int comTipo = 0;
    for (const soap::ParamEntry& e : *inv.params(cte))
        if (e.name == "tipoDocumentoRetorno") {
            ++comTipo;
            EXPECT_EQ(e.flags, 0);
        }
    EXPECT_EQ(comTipo, 12);
    comTipo = 0;
    for (const soap::ParamEntry& e : *inv.params(mdfe))
        if (e.name == "tipoDocumentoRetorno") {
            ++comTipo;
            EXPECT_EQ(e.flags, 0);
        }
    EXPECT_EQ(comTipo, 5);
}

TEST(Mensagens, UmaRequisicaoPorOperacaoValidaNoEsquema)
{
    registerAll();
    QTemporaryDir dir(tempFolder());
    ASSERT_TRUE(dir.isValid());
    int requisicoes = 0;
    for (const Binding& b : kBindings) {
        SCOPED_TRACE(b.info->name);
        QStringList files, wellFormedOnly;
        std::set<std::string_view> namespaces;
        for (int k = 0; k < b.info->interfaceCount; ++k) {
            const soap::InterfaceInfo& iface = *b.info->interfaces[k];
            const soap::InterfaceEntry* e = soap::InvRegistry().interfaceEntry(&iface);
            // A schema holds one element per name and namespace: interfaces that repeat another's
            // operations in its namespace (the plain-HTTP ones, which take every value as text)
            // are checked for well-formedness only.
            const bool ownSchema = namespaces.insert(e->nameSpace).second;
            for (int i = 0; i < iface.methodCount; ++i) {
                const soap::MethodInfo& m = iface.methods[i];
                samples::Arguments args(m);
                soap::Request r;
                ASSERT_NO_THROW(r = soap::buildRequest(iface, i, args.args())) << m.name;
                ++requisicoes;
                EXPECT_EQ(r.soapAction, soap::InvRegistry().soapAction(&iface, m.name));
                const QByteArray charset = e->encoding.empty() ? "utf-8" : QByteArray(e->encoding.data(), qsizetype(e->encoding.size()));
                EXPECT_EQ(r.contentType, "text/xml; charset=" + charset);
                const QString path = dir.filePath(QStringLiteral("%1-%2-%3.xml")
                                                      .arg(QLatin1String(b.info->name), QLatin1String(iface.name), QLatin1String(m.name)));
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(r.body);
                (ownSchema ? files : wellFormedOnly) << path;
                if (m.paramCount == 0 && e->document) {
                    EXPECT_TRUE(r.body.contains("<" + QByteArray(m.name) + " xmlns=\"http://tempuri.org/\"/>")) << r.body.constData();
                }
            }
        }
        const QString report = validate(b, files);
        EXPECT_TRUE(report.isEmpty()) << report.toStdString();
        if (!wellFormedOnly.isEmpty()) {
            const QString bad = validate(b, wellFormedOnly, false);
            EXPECT_TRUE(bad.isEmpty()) << bad.toStdString();
        }
    }
    EXPECT_EQ(requisicoes, 101 + 34 + 42 + 11 + 9 + 49 + 1 + 2 + 3 + 1 + 7 + 9);
    // The schemas do refuse what a binding would not send: text where a number goes, a member
    // out of its order.
    QFile ruim(dir.filePath(QStringLiteral("ruim.xml")));
    ASSERT_TRUE(ruim.open(QIODevice::WriteOnly));
    ruim.write("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
               "<ConfirmarPagamentoCTe xmlns=\"http://tempuri.org/\"><protocoloCTe>abc</protocoloCTe>"
               "</ConfirmarPagamentoCTe></s:Body></s:Envelope>");
    ruim.close();
    EXPECT_FALSE(validate(binding("WSCTe"), {ruim.fileName()}).isEmpty());
}

TEST(Mensagens, TipoDocumentoRetornoVaiPeloNome)
{
    registerAll();
    using namespace services::wscte;
    const soap::InterfaceInfo& i = ICTe::info;
    int op = 0;
    while (std::string_view(i.methods[op].name) != "BuscarCTesPorCarga") ++op;
    for (auto [valor, texto] : {std::pair{TipoDocumentoRetorno::Nenhum, "Nenhum"}, {TipoDocumentoRetorno::PDF, "PDF"},
                                {TipoDocumentoRetorno::XML, "XML"}, {TipoDocumentoRetorno::Todos, "Todos"}}) {
        std::int32_t protocolo = 5, inicio = 0, limite = 50;
        const void* args[] = {&protocolo, &valor, &inicio, &limite};
        const QByteArray body = soap::buildRequest(i, op, args).body;
        EXPECT_TRUE(body.contains(QByteArray("<tipoDocumentoRetorno>") + texto + "</tipoDocumentoRetorno>")) << body.constData();
    }
}

TEST(Mensagens, DataNulaVaiComoNilEStatusPeloNome)
{
    registerAll();
    auto indice = [](const soap::InterfaceInfo& i, std::string_view op) {
        int k = 0;
        while (std::string_view(i.methods[k].name) != op) ++k;
        return k;
    };
    // The receipt image's delivery date is nillable: a date not given goes as nil.
    const soap::InterfaceInfo& nfe = services::wsnfe::INFe::info;
    QString lat = QStringLiteral("-23.5"), lon = QStringLiteral("-46.6"), token = QStringLiteral("t"), chave = QStringLiteral("c"),
            cnpj = QStringLiteral("00000000000191");
    std::int32_t usuario = 1, canhoto = 2, numero = 3, serie = 1;
    soap::TXSDateTime* data = nullptr;
    const void* args[] = {&lat, &lon, &usuario, &canhoto, &token, &data, &chave, &numero, &serie, &cnpj};
    const QByteArray corpo = soap::buildRequest(nfe, indice(nfe, "EnviarImagemCanhoto"), args).body;
    EXPECT_TRUE(corpo.contains(":nil=\"true\"")) << corpo.constData();
    EXPECT_TRUE(corpo.contains("<latitude>-23.5</latitude>")) << corpo.constData();

    // The manifest status goes as its name.
    const soap::InterfaceInfo& mdfe = services::wsmdfe::IMDFe::info;
    QString a = QStringLiteral("chave"), b = QStringLiteral("p"), c = QStringLiteral("m"), d = QStringLiteral("motivo");
    auto status = services::wsmdfe::StatusMDFe::Encerrado;
    soap::TXSDateTime* evento = nullptr;
    const void* args2[] = {&a, &status, &b, &evento, &c, &d};
    const QByteArray corpo2 = soap::buildRequest(mdfe, indice(mdfe, "AtualizarSituacaoMDFeAquaviario"), args2).body;
    EXPECT_TRUE(corpo2.contains(">Encerrado</")) << corpo2.constData();
    // A date-time parameter without an entry is not nillable: not given, it is left out.
    EXPECT_FALSE(corpo2.contains("dataEvento")) << corpo2.constData();
}

// A document member in a message: an element of it in no namespace says so (xmlns="") only
// where a default namespace is in scope, in the message and in the text read back from one.
TEST(Mensagens, DocumentoXmlDeclaraNamespaceSoOndePrecisa)
{
    registerAll();
    using services::wsintegracaoravex::ReturnDataset;
    const auto& rem = soap::RemClassRegistry();
    const QString name = QString::fromUtf8(rem.xmlName(&ReturnDataset::staticInfo).data());
    const QString ns = QString::fromUtf8(rem.nameSpace(&ReturnDataset::staticInfo).data());
    ASSERT_FALSE(ns.isEmpty()); // the member's element is in a default namespace of the message

    struct Case {
        const char* what;
        const char* document;  // the member's value
        const char* inMessage; // how it stands in the message
        const char* readBack;  // the member read from that message
    };
    const Case cases[] = {
        {"no namespace", "<dados><linha id=\"1\">x</linha></dados>",
         "<dados xmlns=\"\"><linha id=\"1\">x</linha></dados>", "<dados><linha id=\"1\">x</linha></dados>"},
        {"a prefixed namespace, a child in none", "<d:dados xmlns:d=\"urn:d\"><d:linha/><nota/></d:dados>",
         "<ns1:dados xmlns:ns1=\"urn:d\"><ns1:linha/><nota xmlns=\"\"/></ns1:dados>",
         "<ns1:dados xmlns:ns1=\"urn:d\"><ns1:linha/><nota/></ns1:dados>"},
        {"a default namespace, a child in none", "<dados xmlns=\"urn:d\"><linha/><nota xmlns=\"\"/></dados>",
         "<ns1:dados xmlns:ns1=\"urn:d\"><ns1:linha/><nota xmlns=\"\"/></ns1:dados>",
         "<ns1:dados xmlns:ns1=\"urn:d\"><ns1:linha/><nota/></ns1:dados>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReturnDataset original;
        original.setschema(QString::fromUtf8(c.document));
        const QByteArray xml = soap::toXml(original, name, ns);
        EXPECT_TRUE(xml.contains(c.inMessage)) << xml.constData();
        std::unique_ptr<soap::TRemotable> copy(soap::fromXml(xml, ReturnDataset::staticInfo));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(static_cast<ReturnDataset&>(*copy).schema().toStdString(), c.readBack);
    }

    // From a peer that keeps the document's own default namespace: the child in none needs its
    // xmlns="" in the text read back too, and a prefix declared outside the member comes along.
    const QByteArray peer = "<ReturnDataset xmlns=\"" + ns.toUtf8() +
                            "\" xmlns:e=\"urn:e\"><schema><dados xmlns=\"urn:d\"><linha/><nota xmlns=\"\">"
                            "<e:extra e:id=\"1\" xml:lang=\"pt\"/></nota></dados></schema></ReturnDataset>";
    std::unique_ptr<soap::TRemotable> read(soap::fromXml(peer, ReturnDataset::staticInfo));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<ReturnDataset&>(*read).schema().toStdString(),
              "<dados xmlns=\"urn:d\"><linha/><nota xmlns=\"\">"
              "<e:extra xmlns:e=\"urn:e\" e:id=\"1\" xml:lang=\"pt\"/></nota></dados>");
}

TEST(Mensagens, CadaClasseIdaEVoltaPeloXml)
{
    registerAll();
    const auto& rem = soap::RemClassRegistry();
    QTemporaryDir dir(tempFolder());
    ASSERT_TRUE(dir.isValid());
    for (const Binding& b : kBindings) {
        SCOPED_TRACE(b.info->name);
        QStringList files;
        for (int i = 0; i < b.info->typeCount; ++i) {
            if (b.info->types[i]->typeKind != soap::TypeKind::Class) continue;
            auto* c = static_cast<const soap::ClassInfo*>(b.info->types[i]);
            // All members set, and every third left out, so absent members travel too.
            for (int skip : {0, 3}) {
                std::unique_ptr<soap::TRemotable> original(c->create());
                samples::fill(*original, {2, skip});
                const QString name = QString::fromUtf8(rem.xmlName(c).data(), qsizetype(rem.xmlName(c).size()));
                const QString ns = QString::fromUtf8(rem.nameSpace(c).data(), qsizetype(rem.nameSpace(c).size()));
                const QByteArray xml = soap::toXml(*original, name, ns);
                std::unique_ptr<soap::TRemotable> copy;
                ASSERT_NO_THROW(copy.reset(soap::fromXml(xml, *c))) << c->name;
                ASSERT_NE(copy, nullptr);
                EXPECT_EQ(&copy->classInfo(), c);
                QString why;
                EXPECT_TRUE(soap::sameContent(*original, *copy, &why)) << c->name << ": " << why.toStdString();
                // The standalone element follows document rules, which is how the data-contract
                // schemas declare their types.
                if (b.dataContract && skip == 0 && c->base == nullptr && c->propertyCount > 0) {
                    const QString path = dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(c->name)));
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(xml);
                    files << path;
                }
            }
        }
        if (files.isEmpty()) continue;
        const QString report = validate(b, files);
        EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    }
}

namespace {
int g_destruidos = 0;
struct MotoristaContado : services::wscargas::Motorista3 {
    ~MotoristaContado() override { ++g_destruidos; }
};
struct VeiculoContado : services::wscargas::Veiculo2 {
    ~VeiculoContado() override { ++g_destruidos; }
};
} // namespace

TEST(Posse, DestruirLiberaArrayEObjetoAninhadoTambemPelaClasseDeElemento)
{
    using namespace services::wscargas;
    for (bool peloElemento : {false, true}) {
        g_destruidos = 0;
        soap::TRemotable* dados = peloElemento ? static_cast<soap::TRemotable*>(new DadosTransporte) : new DadosTransporte2;
        auto* d = static_cast<DadosTransporte2*>(dados);
        d->setMotoristas(ArrayOfMotorista2{new MotoristaContado, new MotoristaContado, new MotoristaContado});
        d->setReboque1(new VeiculoContado);
        delete dados;
        EXPECT_EQ(g_destruidos, 4) << (peloElemento ? "element class" : "type class");
    }
}
