#include "dados_para_json.h"

TListaCampos* ListaCamposBoleto = nullptr;
TListaCampos* ListaCamposImpressao = nullptr;
TListaCampos* ListaCamposCedente = nullptr;
TListaCampos* ListaCamposConta = nullptr;
TListaCampos* ListaCamposConvenio = nullptr;

TDeDadosParaJSON::TDeDadosParaJSON(const QString& ANomeColunaDataSet, const QString& ANomeColunaAPI,
                                   TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(ANomeColunaDataSet)
    , FNomeColunaAPI(ANomeColunaAPI)
    , FTipoDoCampoJSON(ATipoDoCampoJSon)
{
}

int TListaCampos::addObject(const QString& key, TDeDadosParaJSON* entrada)
{
    itens_.emplace_back(key, entrada);
    return count() - 1;
}

int TListaCampos::indexOf(const QString& key) const
{
    for (int i = 0; i < count(); ++i)
        if (itens_[static_cast<std::size_t>(i)].first.compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const QString& TListaCampos::keyAt(int i) const
{
    return itens_.at(static_cast<std::size_t>(i)).first;
}

TDeDadosParaJSON* TListaCampos::objectAt(int i) const
{
    return itens_.at(static_cast<std::size_t>(i)).second;
}

namespace services {

namespace {

struct Linha {
    const char* coluna; // also the key
    const char* api;
    TJSONTipoCampo tipo;
};

// Service fields that no column of the boleto dataset feeds have an empty column (and key).
constexpr Linha kBoleto[] = {
    {"LOCAL_PAGAMENTO", "TituloLocalPagamento", tpString},
    {"CONTA_CORRENTE_DEFAULT", "CedenteContaNumero", tpString},
    {"DIGITO_CONTA_CORRENTE_DEFAULT", "CedenteContaNumeroDV", tpString},
    {"ID_ESPECIE_COBRANCA", "CedenteConvenioNumero", tpString},
    {"CODIGO_BANCO", "CedenteContaCodigoBanco", tpString},
    {"CNPJ_CLIENTE", "SacadoCPFCNPJ", tpString},
    {"EMAIL_FINANCEIRO", "SacadoEmail", tpString},
    {"ENDERECO_NUMERO_PLUGBOLETO", "SacadoEnderecoNumero", tpString},
    {"BAIRRO", "SacadoEnderecoBairro", tpString},
    {"CEP", "SacadoEnderecoCep", tpString},
    {"CIDADE", "SacadoEnderecoCidade", tpString},
    {"COMPLEMENTO_CEDENTE", "SacadoEnderecoComplemento", tpString},
    {"ENDERECO", "SacadoEnderecoLogradouro", tpString},
    {"SacadoEnderecoPais", "SacadoEnderecoPais", tpString},
    {"UF", "SacadoEnderecoUf", tpString},
    {"NOME_CLIENTE", "SacadoNome", tpString},
    {"SacadoTelefone", "SacadoTelefone", tpString},
    {"SacadoCelular", "SacadoCelular", tpString},
    {"DATA_EMISSAO", "TituloDataEmissao", tpString},
    {"DATA_VENCIMENTO", "TituloDataVencimento", tpString},
    {"NUMERO_TITULO_BANCO", "TituloNossoNumero", tpString},
    {"NUMERO_TITULO", "TituloNumeroDocumento", tpString},
    {"VALOR", "TituloValor", tpMoney},
    {"ACEITE_COBRANCA", "TituloAceite", tpString},
    {"TituloDocEspecie", "TituloDocEspecie", tpString},
    {"", "TituloCodDesconto", tpString},
    {"DATA_DESCONTO", "TituloDataDesconto", tpString},
    {"DESCONTO", "TituloValorDescontoTaxa", tpString},
    {"", "TituloCodDesconto2", tpString},
    {"", "TituloDataDesconto2", tpString},
    {"", "TituloValorDescontoTaxa2", tpString},
    {"", "TituloCodigoJuros", tpString},
    {"", "TituloDataJuros", tpString},
    {"", "TituloValorJuros", tpString},
    {"TituloCodigoMulta", "TituloCodigoMulta", tpString},
    {"TituloDataMulta", "TituloDataMulta", tpString},
    {"MULTA", "TituloValorMultaTaxa", tpString},
    {"TituloCodProtesto", "TituloCodProtesto", tpString},
    {"DIAS_PROTESTO", "TituloPrazoProtesto", tpString},
    {"", "TituloCodBaixaDevolucao", tpString},
    {"", "TituloPrazoBaixa", tpString},
    {"", "TituloSacadorAvalista", tpString},
    {"", "TituloSacadorAvalistaEndereco", tpString},
    {"", "TituloSacadorAvalistaCidade", tpString},
    {"", "TituloSacadorAvalistaCEP", tpString},
    {"", "TituloSacadorAvalistaUF", tpString},
    {"", "TituloInscricaoSacadorAvalista", tpString},
    {"", "TituloEmissaoBoleto", tpString},
    {"", "TituloCategoria", tpString},
    {"", "TituloPostagemBoleto", tpString},
    {"", "TituloCodEmissaoBloqueto", tpString},
    {"", "TituloOutrosAcrescimos", tpString},
    {"", "TituloInformacoesAdicionais", tpString},
    {"", "TituloInstrucoes", tpString},
    {"", "TituloParcela", tpString},
    {"", "TituloVariacaoCarteira", tpString},
    {"", "TituloCodigoReferencia", tpString},
    {"", "TituloTipoCobranca", tpString},
};

constexpr Linha kImpressao[] = {
    {"TIPO_IMPRESSAO_PLUGBOLETO", "TipoImpressao", tpInteger},
};

// The payee, account and agreement maps are keyed by the service's field name; their entries
// name neither a column nor a field and carry only the kind.
struct Chave {
    const char* chave;
    TJSONTipoCampo tipo;
};

constexpr Chave kCedente[] = {
    {"CedenteRazaoSocial", tpString},
    {"CedenteNomeFantasia", tpString},
    {"CedenteCPFCNPJ", tpString},
    {"CedenteEnderecoLogradouro", tpString},
    {"CedenteEnderecoNumero", tpString},
    {"CedenteEnderecoComplemento", tpString},
    {"CedenteEnderecoBairro", tpString},
    {"CedenteEnderecoCEP", tpString},
    {"CedenteEnderecoCidadeIBGE", tpString},
    {"CedenteTelefone", tpString},
    {"CedenteEmail", tpString},
};

constexpr Chave kConta[] = {
    {"ContaCodigoBanco", tpString},
    {"ContaAgencia", tpString},
    {"ContaAgenciaDV", tpString},
    {"ContaNumero", tpString},
    {"ContaNumeroDV", tpString},
    {"ContaTipo", tpString},
    {"ContaCodigoBeneficiario", tpString},
    {"ContaCodigoEmpresa", tpString},
    {"ContaValidacaoAtiva", tpBoolean},
    {"ContaImpressaoAtualizada", tpBoolean},
};

constexpr Chave kConvenio[] = {
    {"ConvenioNumero", tpString},
    {"ConvenioDescricao", tpString},
    {"ConvenioCarteira", tpString},
    {"ConvenioEspecie", tpString},
    {"ConvenioPadraoCNAB", tpString},
    {"ConvenioReiniciarDiariamente", tpBoolean},
    {"ConvenioNumeroRemessa", tpString},
    {"ConvenioUtilizaVan", tpBoolean},
    {"Conta", tpInteger},
    {"ConvenioDensidaDeRemessa", tpInteger},
    {"ConvenioApiId", tpString},
    {"ConvenioApiKey", tpString},
    {"ConvenioApiSecret", tpString},
    {"ConvenioEstacao", tpString},
    {"ConvenioNossoNumeroBanco", tpBoolean},
};

template <std::size_t N>
TListaCampos* criaPorColuna(const Linha (&linhas)[N])
{
    auto* lista = new TListaCampos;
    for (const Linha& l : linhas) {
        const QString coluna = QString::fromLatin1(l.coluna);
        lista->addObject(coluna, new TDeDadosParaJSON(coluna, QString::fromLatin1(l.api), l.tipo));
    }
    return lista;
}

template <std::size_t N>
TListaCampos* criaPorChave(const Chave (&chaves)[N])
{
    auto* lista = new TListaCampos;
    for (const Chave& c : chaves)
        lista->addObject(QString::fromLatin1(c.chave), new TDeDadosParaJSON(QString(), QString(), c.tipo));
    return lista;
}

void liberaLista(TListaCampos*& lista, const LiberaEntrada& liberaEntrada)
{
    if (!lista) return;
    for (int i = 0; i < lista->count(); ++i) {
        try {
            liberaEntrada(lista->objectAt(i));
        } catch (...) {
            // Unload must go on: one entry that fails to go away must not keep the rest alive.
        }
    }
    TListaCampos* l = lista;
    lista = nullptr;
    delete l;
}

} // namespace

void criaListasCampos()
{
    if (ListaCamposBoleto) return;
    ListaCamposBoleto = criaPorColuna(kBoleto);
    ListaCamposImpressao = criaPorColuna(kImpressao);
    ListaCamposCedente = criaPorChave(kCedente);
    ListaCamposConta = criaPorChave(kConta);
    ListaCamposConvenio = criaPorChave(kConvenio);
}

void liberaListasCampos()
{
    liberaListasCampos([](TDeDadosParaJSON* e) { delete e; });
}

void liberaListasCampos(const LiberaEntrada& liberaEntrada)
{
    liberaLista(ListaCamposBoleto, liberaEntrada);
    liberaLista(ListaCamposImpressao, liberaEntrada);
    liberaLista(ListaCamposCedente, liberaEntrada);
    liberaLista(ListaCamposConta, liberaEntrada);
    liberaLista(ListaCamposConvenio, liberaEntrada);
}

} // namespace services
