/*
 * Declares data classes, array types and service interfaces, each described by a static table that
 * the soap runtime walks in place of compiled-in knowledge of the C++ types. Setters store a value
 * and, except for setCliente, raise a companion flag, so a member never assigned can be told from
 * one assigned zero, empty or null. classInfo() gives the runtime the table of the object's real
 * class when it holds only a base pointer. The interfaces are abstract; the tests pass their info
 * table, a method index and an array of argument addresses to the runtime and call no method.
 * XmlTest calls registerBinding() once, before its first test.
 */
#pragma once
// A small binding written by hand in the shape the generator gives the real ones, so the
// runtime's tests run on the same kind of tables and registration the services use.
//
// Types live in "http://schemas.datacontract.org/2004/07/Fixture.Dados", except the
// RetornoOf... answer in ".../SGT.WebService" (the results contract), the value arrays in the
// serialization-arrays namespace, StreamBody in "http://schemas.microsoft.com/Message", the
// named strings in "http://tempuri.org/" and the transactional service's types in
// "http://pagamento.invalid/".
// IAmostra is document/literal in utf-8; IAmostraRpc is RPC/encoded in ISO-8859-1; IAmostraGet
// is a plain-HTTP interface registered as RPC with an empty action; IAmostraTransacional is
// document/literal with everything unqualified and a repeated member.

#include "soap/registry.h"
#include "soap/remotable.h"
#include "soap/types.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace fixture {

// The values run from 0 to 2. A cast value outside that range, such as 7 or -1, has no name to
// send, and soap::buildRequest throws a Marshal error for it.
enum class Cor : int { Azul, Verde, Vermelho };
extern const soap::EnumInfo Cor_info; // "Azul", "Verde", "Vermelho"

// An enumeration the service description did not list the values of.
enum class Unidade : int {};
// With no names listed, even the zero value cannot be sent: assigning Unidade{} to a member makes
// soap::buildRequest fail, so a message can go out only while such a member is left unset.
extern const soap::EnumInfo Unidade_info;

// Named strings: QString in C++, text on the wire.
extern const soap::TypeInfo ChaveNota_info;
extern const soap::TypeInfo NotaXml_info;

// Declared ahead because the array types below hold pointers to these classes before they are
// defined.
class Item2;
class fieldTO;

// The vector holds plain pointers and deletes nothing itself, so copying it shares the items.
// Whoever holds the array last frees them, either through the object it was given to or with
// soap::freeArray. A null entry is allowed and travels as a nil element, keeping its place.
struct ArrayOfItem : std::vector<Item2*> {
    static const soap::ArrayInfo info;
};
// In a document/literal message each number is an element named "int" in the arrays namespace. In
// an RPC one the same array becomes a SOAP-ENC:Array whose children are named "item".
struct ArrayOfint : std::vector<std::int32_t> {
    static const soap::ArrayInfo info;
};
struct ArrayOfstring : std::vector<QString> {
    static const soap::ArrayInfo info;
};
// The bytes travel as one base64 text and not as an element for each: 00 ff 10 80 is written as
// AP8QgA==.
struct StreamBody : std::vector<std::uint8_t> {
    static const soap::ArrayInfo info;
};
// Used in two places: as the repeated member of requestTO and as the result of execute. It holds
// pointers under the same rules as ArrayOfItem.
struct responseTO : std::vector<fieldTO*> {
    static const soap::ArrayInfo info;
};

// Holds the members for Item as well, which adds only its own table. Copying an object would copy
// the FPeso pointer too, so objects are passed around by pointer.
class Item2 : public soap::TRemotable {
public:
    // Callers give setPeso an object made with new and later delete only the item, so the release
    // of FPeso rests on this destructor.
    ~Item2() override;

    std::int32_t Codigo() const { return FCodigo; }
    void setCodigo(std::int32_t v) { FCodigo = v; FCodigo_Specified = true; }
    bool Codigo_Specified() const { return FCodigo_Specified; }
    const QString& Nome() const { return FNome; }
    void setNome(const QString& v) { FNome = v; FNome_Specified = true; }
    bool Nome_Specified() const { return FNome_Specified; }
    soap::TXSDecimal* Peso() const { return FPeso; }
    // Keeps the pointer itself and makes no copy. The object must come from new and must not be
    // freed by the caller afterwards.
    void setPeso(soap::TXSDecimal* v) { FPeso = v; FPeso_Specified = true; }
    bool Peso_Specified() const { return FPeso_Specified; }

    // The name staticInfo means the table of the class this body stands in, so a derived class has
    // to repeat the override; without it, its objects would be described as the base class.
    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    static const soap::ClassInfo staticInfo;

private:
    // As a member of the class, the table's initialiser can reach the private fields and flags
    // below. Outside code gets at the entries through staticInfo.
    static const soap::PropertyInfo s_properties[];
    std::int32_t FCodigo{};
    bool FCodigo_Specified = false;
    QString FNome;
    bool FNome_Specified = false;
    soap::TXSDecimal* FPeso = nullptr;
    bool FPeso_Specified = false;
};

// Adds no data. Objects are made as Item but held and deleted as Item2*, which works because the
// destructor is virtual from soap::TRemotable down.
class Item : public Item2 {
public:
    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    static const soap::ClassInfo staticInfo;
};

class Pedido2 : public soap::TRemotable {
public:
    // By the time an object dies it may hold FItem, the pointers inside FItens, FPeso and FData.
    // The test that deletes a Pedido counts one item plus three array items, 4 in all.
    ~Pedido2() override;

    std::int32_t Numero() const { return FNumero; }
    // The flag goes up whatever the value is: after setNumero(0) the message has a Numero element
    // with the text 0, while an untouched Numero is left out.
    void setNumero(std::int32_t v) { FNumero = v; FNumero_Specified = true; }
    bool Numero_Specified() const { return FNumero_Specified; }
    bool Ativo() const { return FAtivo; }
    void setAtivo(bool v) { FAtivo = v; FAtivo_Specified = true; }
    bool Ativo_Specified() const { return FAtivo_Specified; }
    std::int64_t Sequencia() const { return FSequencia; }
    void setSequencia(std::int64_t v) { FSequencia = v; FSequencia_Specified = true; }
    bool Sequencia_Specified() const { return FSequencia_Specified; }
    double Fator() const { return FFator; }
    void setFator(double v) { FFator = v; FFator_Specified = true; }
    bool Fator_Specified() const { return FFator_Specified; }
    // Inside the class the member functions Cor, Unidade and Item hide the types of the same
    // names, so the two enumerations must be written with fixture:: in front.
    fixture::Cor Cor() const { return FCor; }
    void setCor(fixture::Cor v) { FCor = v; FCor_Specified = true; }
    bool Cor_Specified() const { return FCor_Specified; }
    fixture::Unidade Unidade() const { return FUnidade; }
    void setUnidade(fixture::Unidade v) { FUnidade = v; FUnidade_Specified = true; }
    bool Unidade_Specified() const { return FUnidade_Specified; }
    const QString& Observacao() const { return FObservacao; }
    void setObservacao(const QString& v) { FObservacao = v; FObservacao_Specified = true; }
    bool Observacao_Specified() const { return FObservacao_Specified; }
    // Required (always written) and nillable.
    const QString& Cliente() const { return FCliente; }
    // There is no flag to raise, so an untouched Cliente and one assigned an empty string look the
    // same, and both go out as an empty element.
    void setCliente(const QString& v) { FCliente = v; }
    Item2* Item() const { return FItem; }
    // Null counts as assigned: setItem(nullptr) sends a nil element, while never calling the
    // setter sends none.
    void setItem(Item2* v) { FItem = v; FItem_Specified = true; }
    bool Item_Specified() const { return FItem_Specified; }
    const ArrayOfItem& Itens() const { return FItens; }
    // Taken by value and moved in. A caller that passes its vector without std::move keeps a copy
    // with the same pointers, and must not free them, since the items now belong to this object.
    void setItens(ArrayOfItem v) { FItens = std::move(v); FItens_Specified = true; }
    bool Itens_Specified() const { return FItens_Specified; }
    const ArrayOfint& Codigos() const { return FCodigos; }
    void setCodigos(ArrayOfint v) { FCodigos = std::move(v); FCodigos_Specified = true; }
    bool Codigos_Specified() const { return FCodigos_Specified; }
    const ArrayOfstring& Etiquetas() const { return FEtiquetas; }
    void setEtiquetas(ArrayOfstring v) { FEtiquetas = std::move(v); FEtiquetas_Specified = true; }
    bool Etiquetas_Specified() const { return FEtiquetas_Specified; }
    soap::TXSDecimal* Peso() const { return FPeso; }
    void setPeso(soap::TXSDecimal* v) { FPeso = v; FPeso_Specified = true; }
    bool Peso_Specified() const { return FPeso_Specified; }
    soap::TXSDateTime* Data() const { return FData; }
    void setData(soap::TXSDateTime* v) { FData = v; FData_Specified = true; }
    bool Data_Specified() const { return FData_Specified; }
    const StreamBody& Anexo() const { return FAnexo; }
    void setAnexo(StreamBody v) { FAnexo = std::move(v); FAnexo_Specified = true; }
    bool Anexo_Specified() const { return FAnexo_Specified; }
    const QVariant& Extra() const { return FExtra; }
    void setExtra(const QVariant& v) { FExtra = v; FExtra_Specified = true; }
    bool Extra_Specified() const { return FExtra_Specified; }
    // Written without namespace qualification.
    const QString& Referencia() const { return FReferencia; }
    void setReferencia(const QString& v) { FReferencia = v; FReferencia_Specified = true; }
    bool Referencia_Specified() const { return FReferencia_Specified; }

    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    // Used where there is no object yet, as in soap::fromXml(xml, Pedido2::staticInfo).
    static const soap::ClassInfo staticInfo;

private:
    static const soap::PropertyInfo s_properties[];
    std::int32_t FNumero{};
    bool FNumero_Specified = false;
    bool FAtivo{};
    bool FAtivo_Specified = false;
    std::int64_t FSequencia{};
    bool FSequencia_Specified = false;
    double FFator{};
    bool FFator_Specified = false;
    fixture::Cor FCor{};
    bool FCor_Specified = false;
    fixture::Unidade FUnidade{};
    bool FUnidade_Specified = false;
    QString FObservacao;
    bool FObservacao_Specified = false;
    QString FCliente;
    Item2* FItem = nullptr;
    bool FItem_Specified = false;
    ArrayOfItem FItens;
    bool FItens_Specified = false;
    ArrayOfint FCodigos;
    bool FCodigos_Specified = false;
    ArrayOfstring FEtiquetas;
    bool FEtiquetas_Specified = false;
    soap::TXSDecimal* FPeso = nullptr;
    bool FPeso_Specified = false;
    soap::TXSDateTime* FData = nullptr;
    bool FData_Specified = false;
    StreamBody FAnexo;
    bool FAnexo_Specified = false;
    QVariant FExtra;
    bool FExtra_Specified = false;
    QString FReferencia;
    bool FReferencia_Specified = false;
};

class Pedido : public Pedido2 {
public:
    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    static const soap::ClassInfo staticInfo;
};

// All members are held by value, so no destructor is declared. After a nil Mensagem has been read,
// the flag is up and the string is null.
class RetornoOfboolean2 : public soap::TRemotable {
public:
    std::int32_t CodigoMensagem() const { return FCodigoMensagem; }
    void setCodigoMensagem(std::int32_t v) { FCodigoMensagem = v; FCodigoMensagem_Specified = true; }
    bool CodigoMensagem_Specified() const { return FCodigoMensagem_Specified; }
    const QString& DataRetorno() const { return FDataRetorno; }
    // The date is kept as plain text, so a form such as 15/12/2026, which soap::TXSDateTime does
    // not take, is accepted here.
    void setDataRetorno(const QString& v) { FDataRetorno = v; FDataRetorno_Specified = true; }
    bool DataRetorno_Specified() const { return FDataRetorno_Specified; }
    const QString& Mensagem() const { return FMensagem; }
    void setMensagem(const QString& v) { FMensagem = v; FMensagem_Specified = true; }
    bool Mensagem_Specified() const { return FMensagem_Specified; }
    bool Objeto() const { return FObjeto; }
    void setObjeto(bool v) { FObjeto = v; FObjeto_Specified = true; }
    bool Objeto_Specified() const { return FObjeto_Specified; }
    bool Status() const { return FStatus; }
    void setStatus(bool v) { FStatus = v; FStatus_Specified = true; }
    bool Status_Specified() const { return FStatus_Specified; }

    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    static const soap::ClassInfo staticInfo;

private:
    static const soap::PropertyInfo s_properties[];
    std::int32_t FCodigoMensagem{};
    bool FCodigoMensagem_Specified = false;
    QString FDataRetorno;
    bool FDataRetorno_Specified = false;
    QString FMensagem;
    bool FMensagem_Specified = false;
    bool FObjeto{};
    bool FObjeto_Specified = false;
    bool FStatus{};
    bool FStatus_Specified = false;
};

class RetornoOfboolean : public RetornoOfboolean2 {
public:
    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    static const soap::ClassInfo staticInfo;
};

// The transactional service's request: a context and key/value pairs, the pairs repeated
// directly inside the request (no element of their own), each named "fields".
class fieldTO : public soap::TRemotable {
public:
    const QString& key() const { return Fkey; }
    void setkey(const QString& v) { Fkey = v; Fkey_Specified = true; }
    bool key_Specified() const { return Fkey_Specified; }
    const QString& value() const { return Fvalue; }
    void setvalue(const QString& v) { Fvalue = v; Fvalue_Specified = true; }
    bool value_Specified() const { return Fvalue_Specified; }

    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    static const soap::ClassInfo staticInfo;

private:
    static const soap::PropertyInfo s_properties[];
    QString Fkey;
    bool Fkey_Specified = false;
    QString Fvalue;
    bool Fvalue_Specified = false;
};

class requestTO : public soap::TRemotable {
public:
    ~requestTO() override;

    const QString& context() const { return Fcontext; }
    void setcontext(const QString& v) { Fcontext = v; Fcontext_Specified = true; }
    bool context_Specified() const { return Fcontext_Specified; }
    const responseTO& fields() const { return Ffields; }
    // The pointers in the array pass to this object along with the vector. A null entry is written
    // as a nil "fields" element.
    void setfields(responseTO v) { Ffields = std::move(v); Ffields_Specified = true; }
    bool fields_Specified() const { return Ffields_Specified; }

    const soap::ClassInfo& classInfo() const override { return staticInfo; }
    static const soap::ClassInfo staticInfo;

private:
    static const soap::PropertyInfo s_properties[];
    QString Fcontext;
    bool Fcontext_Specified = false;
    responseTO Ffields;
    bool Ffields_Specified = false;
};

// Document/literal, "http://tempuri.org/". Method indexes follow the declaration order:
// 0 Enviar, 1 Nada, 2 EnviarArquivo, 3 BaixarNota, 4 Ajustar.
class IAmostra : public soap::IInvokable {
public:
    // The runtime receives the arguments as addresses in this order, so for pedido it gets the
    // address of the pointer. A change of order or type here must be repeated in the info table
    // and in the argument arrays of the tests.
    virtual RetornoOfboolean2* Enviar(Pedido2* pedido, Cor cor, const ArrayOfint& codigos, const QString& texto,
                                      std::int32_t n) = 0;
    virtual RetornoOfboolean2* Nada() = 0;
    virtual RetornoOfboolean2* EnviarArquivo(const StreamBody& arquivo) = 0;
    virtual QString BaixarNota(const QString& chave) = 0; // ChaveNota -> NotaXml
    // var item, var itens, out nota (unqualified), var n.
    virtual RetornoOfboolean2* Ajustar(Item2*& item, ArrayOfItem& itens, QString& nota, std::int32_t& n) = 0;

    static const soap::InterfaceInfo info;
};

// RPC/encoded, "urn:Amostra-IAmostraRpc", ISO-8859-1. 0 Consultar, 1 ConsultarItem, 2 Gravar,
// 3 Trocar.
class IAmostraRpc : public soap::IInvokable {
public:
    virtual QString Consultar(const QString& cep) = 0;
    // The runtime creates the item while reading the answer, and the caller deletes it.
    virtual Item2* ConsultarItem(std::int32_t codigo) = 0;
    virtual bool Gravar(Item2* item, const ArrayOfint& codigos) = 0;
    // dados is sent and may come back as another type, because the xsi:type in the answer decides
    // what the QVariant holds. total is only read from the answer.
    virtual QVariant Trocar(const QString& nome, QVariant& dados, std::int32_t& total) = 0; // var dados, out total

    static const soap::InterfaceInfo info;
};

// Plain-HTTP style, registered as RPC with an empty action and no invoke options,
// "http://servico.invalid/amostra/Service.asmx", utf-8. 0 Consultar (a named string result),
// 1 Registrar (no result).
class IAmostraGet : public soap::IInvokable {
public:
    virtual QString Consultar(const QString& Login) = 0;
    // With nothing to return, soap::readResponse is given nullptr for the result.
    virtual void Registrar(const QString& Login, const QString& Texto) = 0;

    static const soap::InterfaceInfo info;
};

// Document/literal, "http://pagamento.invalid/", empty encoding and action; parts and the
// result unqualified. 0 execute.
class IAmostraTransacional : public soap::IInvokable {
public:
    // The array comes back by value, but its items were made by the runtime and the caller frees
    // them with soap::freeArray.
    virtual responseTO execute(requestTO* arg0) = 0;

    static const soap::InterfaceInfo info;
};

// Registers the binding with both registries; later calls do nothing.
void registerBinding();

} // namespace fixture
