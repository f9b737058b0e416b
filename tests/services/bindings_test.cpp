// The generated bindings as the SOAP runtime sees them after load: what each registered, the
// requests each operation writes (checked by xmllint against schemas generated from the same
// descriptions), and every class through XML and back.

#include "soap_samples.h"

#include "services/wscargas.h"
#include "services/wscte.h"
#include "soap/registry.h"
#include "soap/xml.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Binding {
    const soap::BindingInfo* info;
    const soap::InterfaceInfo* iface;
    const char* schemaFolder;
    int operations, complexTypes, arrays, enumerations;
};

// The sizes each service's contract states. Array-valued members are checked one by one below:
// only the members of the types the contract spells out are known.
const Binding kBindings[] = {
    {&services::wscargas::bindingInfo, &services::wscargas::ICargas::info, "wscargas", 101, 234, 89, 91},
    {&services::wscte::bindingInfo, &services::wscte::ICTe::info, "wscte", 42, 119, 49, 62},
};

void registerAll()
{
    services::wscargas::registerBinding();
    services::wscte::registerBinding();
}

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
QString validate(const Binding& b, const QStringList& files)
{
    QProcess p;
    QStringList args{QStringLiteral("--noout"), QStringLiteral("--schema"), schemaPath(b)};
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
        ASSERT_NE(inv.interfaceEntry(b.iface), nullptr);
        EXPECT_EQ(b.iface->methodCount, b.operations);
        EXPECT_EQ(int(inv.methods(b.iface)->size()), b.operations);

        int classes = 0, arrays = 0, enums = 0, arrayMembers = 0;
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
                for (int k = 0; k < c->propertyCount; ++k) {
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
            default: ADD_FAILURE() << "unexpected type " << t->name;
            }
        }
        EXPECT_EQ(classes, 2 * b.complexTypes);
        EXPECT_EQ(arrays, b.arrays);
        EXPECT_EQ(enums, b.enumerations);
        EXPECT_GT(arrayMembers, 0);
    }
}

TEST(Registro, ElementosDeMetodoENomeDeRetorno)
{
    registerAll();
    const auto& inv = soap::InvRegistry();
    for (const Binding& b : kBindings) {
        for (int i = 0; i < b.iface->methodCount; ++i) {
            const std::string op = b.iface->methods[i].name;
            const soap::MethodEntry* m = inv.methodEntry(b.iface, op);
            ASSERT_NE(m, nullptr) << op;
            EXPECT_EQ(sv(m->info), "[ReturnName=\"" + op + "Result\"]");
            EXPECT_EQ(m->flags, 5);
            const soap::ParamEntry* r = inv.paramEntry(b.iface, op, op + "Result");
            ASSERT_NE(r, nullptr) << op;
            EXPECT_EQ(sv(r->info), "[Namespace=\"http://schemas.datacontract.org/2004/07/SGT.WebService\"]");
            EXPECT_EQ(r->flags, 4);
        }
    }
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
    };
    for (const Caso& c : casos) EXPECT_EQ(inv.soapAction(c.iface, c.op), QString::fromLatin1(c.acao));
    for (const Binding& b : kBindings) {
        const soap::InterfaceEntry* e = inv.interfaceEntry(b.iface);
        EXPECT_EQ(sv(e->nameSpace), "http://tempuri.org/");
        EXPECT_EQ(sv(e->encoding), "utf-8");
        EXPECT_TRUE(e->document);
        EXPECT_TRUE(e->documentation.empty() && e->externalName.empty());
    }
}

TEST(Registro, EntradasDeParametroDosCasosEspeciais)
{
    registerAll();
    const auto& inv = soap::InvRegistry();
    const soap::InterfaceInfo* cargas = &services::wscargas::ICargas::info;
    const soap::InterfaceInfo* cte = &services::wscte::ICTe::info;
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
}

TEST(Mensagens, UmaRequisicaoPorOperacaoValidaNoEsquema)
{
    registerAll();
    QTemporaryDir dir(tempFolder());
    ASSERT_TRUE(dir.isValid());
    for (const Binding& b : kBindings) {
        SCOPED_TRACE(b.info->name);
        QStringList files;
        for (int i = 0; i < b.iface->methodCount; ++i) {
            const soap::MethodInfo& m = b.iface->methods[i];
            samples::Arguments args(m);
            soap::Request r;
            ASSERT_NO_THROW(r = soap::buildRequest(*b.iface, i, args.args())) << m.name;
            EXPECT_EQ(r.soapAction, soap::InvRegistry().soapAction(b.iface, m.name));
            EXPECT_EQ(r.contentType, QByteArray("text/xml; charset=utf-8"));
            const QString path = dir.filePath(QStringLiteral("%1-%2.xml").arg(QLatin1String(b.info->name), QLatin1String(m.name)));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(r.body);
            files << path;
            if (m.paramCount == 0) {
                EXPECT_TRUE(r.body.contains("<" + QByteArray(m.name) + " xmlns=\"http://tempuri.org/\"/>")) << r.body.constData();
            }
        }
        const QString report = validate(b, files);
        EXPECT_TRUE(report.isEmpty()) << report.toStdString();
    }
    // The schemas do refuse what a binding would not send: text where a number goes, a member
    // out of its order.
    QFile ruim(dir.filePath(QStringLiteral("ruim.xml")));
    ASSERT_TRUE(ruim.open(QIODevice::WriteOnly));
    ruim.write("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
               "<ConfirmarPagamentoCTe xmlns=\"http://tempuri.org/\"><protocoloCTe>abc</protocoloCTe>"
               "</ConfirmarPagamentoCTe></s:Body></s:Envelope>");
    ruim.close();
    EXPECT_FALSE(validate(kBindings[1], {ruim.fileName()}).isEmpty());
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
                if (skip == 0 && c->base == nullptr && c->propertyCount > 0) {
                    const QString path = dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(c->name)));
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                    f.write(xml);
                    files << path;
                }
            }
        }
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
