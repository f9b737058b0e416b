// The boleto field maps and the JSON constants as load builds them and unload frees them, and
// a boleto record written through the maps as the service's JSON object.

#include "module_fixture.h"

#include "services/boleto_json.h"
#include "services/dados_para_json.h"
#include "services/ujson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

using testsupport::ModuleFixture;

namespace {

// The maps built, as load leaves them; afterwards they are built or not as they were before,
// so the tests neither depend on nor disturb whether the module's load built them.
struct Mapas {
    const bool existiam = ListaCamposBoleto != nullptr;
    Mapas() { services::criaListasCampos(); }
    ~Mapas()
    {
        if (existiam)
            services::criaListasCampos();
        else
            services::liberaListasCampos();
    }
};

std::vector<TListaCampos*> asCinco()
{
    return {ListaCamposBoleto, ListaCamposImpressao, ListaCamposCedente, ListaCamposConta, ListaCamposConvenio};
}

QString s(const char* t)
{
    return QString::fromUtf8(t);
}

} // namespace

TEST(MapasBoleto, TamanhosOrdemEBuscas)
{
    Mapas m;
    std::vector<int> tamanhos;
    for (auto* l : asCinco()) tamanhos.push_back(l ? l->count() : -1);
    EXPECT_EQ(tamanhos, (std::vector<int>{58, 1, 11, 10, 15}));

    TListaCampos* antes = ListaCamposBoleto;
    services::criaListasCampos();
    EXPECT_EQ(ListaCamposBoleto, antes) << "built once per load";
    EXPECT_EQ(ListaCamposBoleto->count(), 58);

    struct Caso {
        TListaCampos* lista;
        const char* chave;
        int indice;
        const char* coluna;
        const char* api;
        TJSONTipoCampo tipo;
    };
    const Caso casos[] = {
        {ListaCamposBoleto, "LOCAL_PAGAMENTO", 0, "LOCAL_PAGAMENTO", "TituloLocalPagamento", tpString},
        {ListaCamposBoleto, "VALOR", 22, "VALOR", "TituloValor", tpMoney},
        {ListaCamposBoleto, "SacadoEnderecoPais", 13, "SacadoEnderecoPais", "SacadoEnderecoPais", tpString},
        {ListaCamposBoleto, "DIAS_PROTESTO", 38, "DIAS_PROTESTO", "TituloPrazoProtesto", tpString},
        // The first of the 26 service fields no column feeds.
        {ListaCamposBoleto, "", 25, "", "TituloCodDesconto", tpString},
        {ListaCamposImpressao, "TIPO_IMPRESSAO_PLUGBOLETO", 0, "TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger},
        {ListaCamposCedente, "CedenteRazaoSocial", 0, "", "", tpString},
        {ListaCamposCedente, "CedenteEmail", 10, "", "", tpString},
        {ListaCamposConta, "ContaValidacaoAtiva", 8, "", "", tpBoolean},
        {ListaCamposConta, "ContaImpressaoAtualizada", 9, "", "", tpBoolean},
        {ListaCamposConvenio, "ConvenioReiniciarDiariamente", 5, "", "", tpBoolean},
        {ListaCamposConvenio, "ConvenioUtilizaVan", 7, "", "", tpBoolean},
        {ListaCamposConvenio, "Conta", 8, "", "", tpInteger},
        {ListaCamposConvenio, "ConvenioDensidaDeRemessa", 9, "", "", tpInteger},
        {ListaCamposConvenio, "ConvenioNossoNumeroBanco", 14, "", "", tpBoolean},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.chave);
        const int i = c.lista->indexOf(s(c.chave));
        ASSERT_EQ(i, c.indice);
        EXPECT_EQ(c.lista->keyAt(i), s(c.chave));
        const TDeDadosParaJSON* e = (*c.lista)[i];
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->NomeColunaDataSet(), s(c.coluna));
        EXPECT_EQ(e->NomeColunaAPI(), s(c.api));
        EXPECT_EQ(e->TipoDoCampoJSON(), c.tipo);
    }
    EXPECT_EQ(ListaCamposBoleto->objectAt(57)->NomeColunaAPI(), s("TituloTipoCobranca"));
    EXPECT_EQ(ListaCamposConvenio->keyAt(14), s("ConvenioNossoNumeroBanco"));
    EXPECT_EQ(ListaCamposConvenio->indexOf(s("NaoExiste")), -1);
    EXPECT_THROW(ListaCamposConvenio->objectAt(15), std::out_of_range);

    // The boleto map's key is its column; 26 entries carry only the service field.
    int vazias = 0;
    std::set<QString> apis;
    for (int i = 0; i < ListaCamposBoleto->count(); ++i) {
        const TDeDadosParaJSON* e = ListaCamposBoleto->objectAt(i);
        EXPECT_EQ(ListaCamposBoleto->keyAt(i), e->NomeColunaDataSet());
        if (e->NomeColunaDataSet().isEmpty()) ++vazias;
        apis.insert(e->NomeColunaAPI());
    }
    EXPECT_EQ(vazias, 26);
    EXPECT_EQ(apis.size(), 58u) << "each service field is written once";
}

TEST(MapasBoleto, LiberacaoSegueMesmoQuandoUmaEntradaFalha)
{
    Mapas m;
    std::vector<TDeDadosParaJSON*> criadas;
    for (auto* l : asCinco())
        for (int i = 0; i < l->count(); ++i) criadas.push_back(l->objectAt(i));
    ASSERT_EQ(criadas.size(), 95u);
    ASSERT_EQ(std::set<TDeDadosParaJSON*>(criadas.begin(), criadas.end()).size(), 95u);

    // Failures in the middle of a map, on a map's only entry and on the very last entry, of an
    // ordinary error type and of one that is not.
    const std::set<TDeDadosParaJSON*> falham{criadas[1], criadas[58], criadas[94]};
    std::vector<TDeDadosParaJSON*> liberadas;
    services::liberaListasCampos([&](TDeDadosParaJSON* e) {
        liberadas.push_back(e);
        delete e;
        if (e == criadas[58]) throw 58;
        if (falham.count(e)) throw std::runtime_error("falha ao liberar");
    });
    EXPECT_EQ(liberadas, criadas) << "every entry, first to last, map after map";
    for (auto* l : asCinco()) EXPECT_EQ(l, nullptr);

    int chamadas = 0;
    services::liberaListasCampos([&](TDeDadosParaJSON*) { ++chamadas; });
    EXPECT_EQ(chamadas, 0) << "a second unload finds nothing to free";

    // The next load builds them again.
    services::criaListasCampos();
    EXPECT_EQ(ListaCamposBoleto->count(), 58);
}

TEST(ConstantesJSON, RenderizacaoIgualdadeEClone)
{
    const bool existiam = JSONFalse() != nullptr;
    services::criaConstantesJSON();
    const TZBoolean* f = JSONFalse();
    const TZBoolean* t = JSONTrue();
    const TZNull* n = JSONNull();
    ASSERT_TRUE(f && t && n);
    services::criaConstantesJSON();
    EXPECT_EQ(JSONFalse(), f) << "created once per load";

    EXPECT_EQ(f->toString(), s("false"));
    EXPECT_EQ(t->toString(), s("true"));
    EXPECT_EQ(n->toString(), s("null"));
    EXPECT_FALSE(f->boolValue());
    EXPECT_TRUE(t->boolValue());

    TZNull outroNull;
    TZBoolean outroTrue(true);
    TZAbstractObject raiz;
    struct Caso {
        const char* nome;
        const TZAbstractObject* a;
        const TZAbstractObject* b;
        bool igual;
    } casos[] = {
        {"null = null", n, n, true},
        {"null = another null", n, &outroNull, true},
        {"null = no object", n, nullptr, true},
        {"null <> false", n, f, false},
        {"false <> null", f, n, false},
        {"true = another true", t, &outroTrue, true},
        {"true <> false", t, f, false},
        {"false <> no object", f, nullptr, false},
        {"root = itself", &raiz, &raiz, true},
        {"root <> no object", &raiz, nullptr, false},
        {"root <> null", &raiz, n, false},
    };
    for (const Caso& c : casos) EXPECT_EQ(c.a->equals(c.b), c.igual) << c.nome;

    const QString texto = raiz.toString();
    EXPECT_TRUE(QRegularExpression(s("^TZAbstractObject <0x[0-9a-f]+>$")).match(texto).hasMatch()) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QString::asprintf("%p>", static_cast<const void*>(&raiz))));
    try {
        (void)raiz.clone();
        ADD_FAILURE() << "clone did not raise";
    } catch (const NotImplmentedFeature& e) {
        EXPECT_STREQ(e.what(), "Rotina Não Implementada");
    }
    auto copia = t->clone();
    EXPECT_TRUE(copia->equals(t));
    EXPECT_NE(copia.get(), t);

    services::liberaConstantesJSON();
    EXPECT_EQ(JSONFalse(), nullptr);
    EXPECT_EQ(JSONTrue(), nullptr);
    EXPECT_EQ(JSONNull(), nullptr);
    if (existiam) services::criaConstantesJSON();
}

namespace {

// A synchronised module whose "Data_Base" query returns one row of literals.
struct Linha : ModuleFixture {
    db::Query q{"Data_Base"};
    explicit Linha(const char* select)
    {
        sync();
        q.setSqlText(select);
        q.open();
    }
    ~Linha() { q.close(); }
};

QJsonObject idaEVolta(const QJsonObject& o)
{
    QJsonParseError erro{};
    const QJsonDocument d = QJsonDocument::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact), &erro);
    EXPECT_EQ(erro.error, QJsonParseError::NoError);
    return d.object();
}

} // namespace

TEST(BoletoJSON, RegistroDoBoletoPeloMapa)
{
    Mapas m;
    Linha l("SELECT 'Rua A' AS ENDERECO, 1234.5 AS VALOR, NULL AS BAIRRO, '000123' AS NUMERO_TITULO,\n"
            "       'São João' AS CIDADE, 'BR' AS SacadoEnderecoPais,\n"
            "       TO_DATE('10/05/2024', 'DD/MM/YYYY') AS DATA_VENCIMENTO, 'x' AS OUTRA_COLUNA\n"
            "  FROM DUAL");
    const QJsonObject o = idaEVolta(services::boletoParaJSON(l.q));

    const QStringList esperadas{s("SacadoEnderecoBairro"),   s("SacadoEnderecoCidade"),
                                s("SacadoEnderecoLogradouro"), s("SacadoEnderecoPais"),
                                s("TituloDataVencimento"),   s("TituloNumeroDocumento"),
                                s("TituloValor")};
    EXPECT_EQ(o.keys(), esperadas) << "only mapped columns the row has; no field without a column";
    EXPECT_EQ(o.value(s("SacadoEnderecoLogradouro")).toString(), s("Rua A"));
    EXPECT_EQ(o.value(s("SacadoEnderecoCidade")).toString(), s("São João"));
    EXPECT_EQ(o.value(s("SacadoEnderecoPais")).toString(), s("BR"));
    EXPECT_EQ(o.value(s("TituloNumeroDocumento")).toString(), s("000123")) << "text keeps its leading zeros";
    EXPECT_TRUE(o.value(s("SacadoEnderecoBairro")).isNull());
    ASSERT_TRUE(o.value(s("TituloValor")).isDouble());
    EXPECT_DOUBLE_EQ(o.value(s("TituloValor")).toDouble(), 1234.5);
    EXPECT_TRUE(o.value(s("TituloDataVencimento")).toString().startsWith(s("2024-05-10")));
}

TEST(BoletoJSON, ConversaoPorTipo)
{
    Linha l("SELECT '7' AS I_TEXTO, 7 AS I_NUMERO, 'S' AS B_S, 'n' AS B_N, 'T' AS B_T, 'F' AS B_F,\n"
            "       1 AS B_1, 0 AS B_0, 'true' AS B_TRUE, 'FALSE' AS B_FALSE, '12.50' AS N_TEXTO, 0.1 AS N_NUMERO,\n"
            "       TO_DATE('10/05/2024 13:45:30', 'DD/MM/YYYY HH24:MI:SS') AS DH,\n"
            "       '2024-05-10 08:05:09' AS DH_TEXTO,\n"
            "       'X' AS B_X, 2 AS B_2, 'abc' AS N_ABC, 2.5 AS I_FRACAO, '12' AS D_NUMERO, 'abc' AS D_ABC\n"
            "  FROM DUAL");

    struct Caso {
        const char* coluna;
        TJSONTipoCampo tipo;
        QJsonValue esperado; // Undefined: the value is refused
    };
    const Caso casos[] = {
        {"I_TEXTO", tpInteger, qint64(7)},
        {"I_NUMERO", tpInteger, qint64(7)},
        {"B_S", tpBoolean, true},
        {"B_N", tpBoolean, false},
        {"B_T", tpBoolean, true},
        {"B_F", tpBoolean, false},
        {"B_1", tpBoolean, true},
        {"B_0", tpBoolean, false},
        {"B_TRUE", tpBoolean, true},
        {"B_FALSE", tpBoolean, false},
        {"N_TEXTO", tpNumeric, 12.5},
        {"N_NUMERO", tpMoney, 0.1},
        {"DH", tpDate, s("2024-05-10")},
        {"DH", tpDateTime, s("2024-05-10T13:45:30")},
        {"DH_TEXTO", tpDateTime, s("2024-05-10T08:05:09")},
        {"I_NUMERO", tpString, s("7")},
        {"B_X", tpBoolean, QJsonValue::Undefined},
        {"B_2", tpBoolean, QJsonValue::Undefined},
        {"N_ABC", tpMoney, QJsonValue::Undefined},
        {"I_FRACAO", tpInteger, QJsonValue::Undefined},
        {"D_NUMERO", tpDate, QJsonValue::Undefined},
        {"D_ABC", tpDateTime, QJsonValue::Undefined},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.coluna) + " as kind " + std::to_string(int(c.tipo)));
        TDeDadosParaJSON entrada(s(c.coluna), s("Campo"), c.tipo);
        TListaCampos lista;
        lista.addObject(entrada.NomeColunaDataSet(), &entrada);
        if (c.esperado.isUndefined()) {
            try {
                services::dadosParaJSON(l.q, lista);
                ADD_FAILURE() << "accepted";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.coluna), std::string::npos) << e.what();
            }
            continue;
        }
        const QJsonValue v = idaEVolta(services::dadosParaJSON(l.q, lista)).value(s("Campo"));
        EXPECT_EQ(v, c.esperado) << QJsonDocument(QJsonObject{{s("Campo"), v}}).toJson().toStdString();
    }

    // Integers are written without a fraction.
    TDeDadosParaJSON inteiro(s("I_NUMERO"), s("Conta"), tpInteger);
    TListaCampos lista;
    lista.addObject(s("I_NUMERO"), &inteiro);
    EXPECT_EQ(QJsonDocument(services::dadosParaJSON(l.q, lista)).toJson(QJsonDocument::Compact),
              QByteArray(R"({"Conta":7})"));
}

TEST(BoletoJSON, SemRegistroOuSemMapas)
{
    Mapas m;
    Linha l("SELECT 'Rua A' AS ENDERECO FROM DUAL WHERE 1 = 0");
    services::liberaListasCampos();
    EXPECT_THROW(services::boletoParaJSON(l.q), std::logic_error) << "maps not built";
    services::criaListasCampos();
    EXPECT_THROW(services::boletoParaJSON(l.q), std::logic_error) << "no current row";
    l.q.close();
    EXPECT_THROW(services::boletoParaJSON(l.q), std::logic_error) << "query closed";
}
