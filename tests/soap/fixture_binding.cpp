#include "fixture_binding.h"

#include "soap/ownership.h"

#include <iterator>

namespace fixture {

namespace {
constexpr char kDadosNs[] = "http://schemas.datacontract.org/2004/07/Fixture.Dados";
constexpr char kResultNs[] = "http://schemas.datacontract.org/2004/07/SGT.WebService";
constexpr char kArraysNs[] = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
constexpr char kMessageNs[] = "http://schemas.microsoft.com/Message";
constexpr char kTempuriNs[] = "http://tempuri.org/";
constexpr char kPagamentoNs[] = "http://pagamento.invalid/";

constexpr const char* Cor_values[] = {"Azul", "Verde", "Vermelho"};
} // namespace

const soap::EnumInfo Cor_info = {
    {soap::TypeKind::Enumeration, "Cor"},
    Cor_values,
    3,
    [](const void* f) { return static_cast<int>(*static_cast<const Cor*>(f)); },
    [](void* f, int v) { *static_cast<Cor*>(f) = static_cast<Cor>(v); },
};

const soap::EnumInfo Unidade_info = {
    {soap::TypeKind::Enumeration, "Unidade"},
    nullptr,
    0,
    [](const void* f) { return static_cast<int>(*static_cast<const Unidade*>(f)); },
    [](void* f, int v) { *static_cast<Unidade*>(f) = static_cast<Unidade>(v); },
};

const soap::TypeInfo ChaveNota_info = {soap::TypeKind::NamedString, "ChaveNota"};
const soap::TypeInfo NotaXml_info = {soap::TypeKind::NamedString, "NotaXml"};

const soap::ArrayInfo ArrayOfItem::info = {
    {soap::TypeKind::Array, "ArrayOfItem"},
    soap::Kind::Object,
    &Item2::staticInfo,
    [](const void* a) { return static_cast<const ArrayOfItem*>(a)->size(); },
    [](void* a, std::size_t n) { static_cast<ArrayOfItem*>(a)->resize(n); },
    [](void* a, std::size_t i) -> void* { return &(*static_cast<ArrayOfItem*>(a))[i]; },
    [](const void* a, std::size_t i) -> const void* { return &(*static_cast<const ArrayOfItem*>(a))[i]; },
    []() -> void* { return new ArrayOfItem; },
    [](void* a) {
        auto* arr = static_cast<ArrayOfItem*>(a);
        soap::freeArray(*arr);
        delete arr;
    },
};

const soap::ArrayInfo ArrayOfint::info = {
    {soap::TypeKind::Array, "ArrayOfint"},
    soap::Kind::Integer,
    nullptr,
    [](const void* a) { return static_cast<const ArrayOfint*>(a)->size(); },
    [](void* a, std::size_t n) { static_cast<ArrayOfint*>(a)->resize(n); },
    [](void* a, std::size_t i) -> void* { return &(*static_cast<ArrayOfint*>(a))[i]; },
    [](const void* a, std::size_t i) -> const void* { return &(*static_cast<const ArrayOfint*>(a))[i]; },
    []() -> void* { return new ArrayOfint; },
    [](void* a) { delete static_cast<ArrayOfint*>(a); },
};

const soap::ArrayInfo ArrayOfstring::info = {
    {soap::TypeKind::Array, "ArrayOfstring"},
    soap::Kind::String,
    nullptr,
    [](const void* a) { return static_cast<const ArrayOfstring*>(a)->size(); },
    [](void* a, std::size_t n) { static_cast<ArrayOfstring*>(a)->resize(n); },
    [](void* a, std::size_t i) -> void* { return &(*static_cast<ArrayOfstring*>(a))[i]; },
    [](const void* a, std::size_t i) -> const void* { return &(*static_cast<const ArrayOfstring*>(a))[i]; },
    []() -> void* { return new ArrayOfstring; },
    [](void* a) { delete static_cast<ArrayOfstring*>(a); },
};

const soap::ArrayInfo StreamBody::info = {
    {soap::TypeKind::Array, "StreamBody"},
    soap::Kind::Byte,
    nullptr,
    [](const void* a) { return static_cast<const StreamBody*>(a)->size(); },
    [](void* a, std::size_t n) { static_cast<StreamBody*>(a)->resize(n); },
    [](void* a, std::size_t i) -> void* { return &(*static_cast<StreamBody*>(a))[i]; },
    [](const void* a, std::size_t i) -> const void* { return &(*static_cast<const StreamBody*>(a))[i]; },
    []() -> void* { return new StreamBody; },
    [](void* a) { delete static_cast<StreamBody*>(a); },
};

const soap::ArrayInfo responseTO::info = {
    {soap::TypeKind::Array, "responseTO"},
    soap::Kind::Object,
    &fieldTO::staticInfo,
    [](const void* a) { return static_cast<const responseTO*>(a)->size(); },
    [](void* a, std::size_t n) { static_cast<responseTO*>(a)->resize(n); },
    [](void* a, std::size_t i) -> void* { return &(*static_cast<responseTO*>(a))[i]; },
    [](const void* a, std::size_t i) -> const void* { return &(*static_cast<const responseTO*>(a))[i]; },
    []() -> void* { return new responseTO; },
    [](void* a) {
        auto* arr = static_cast<responseTO*>(a);
        soap::freeArray(*arr);
        delete arr;
    },
};

// ---- Item2 / Item

Item2::~Item2() { soap::freeObject(FPeso); }

const soap::PropertyInfo Item2::s_properties[] = {
    {"Codigo", soap::Kind::Integer, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Item2*>(o)->FCodigo; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Item2*>(o)->FCodigo; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Item2*>(o)->FCodigo_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Item2*>(o)->FCodigo_Specified; }},
    {"Nome", soap::Kind::String, 5, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Item2*>(o)->FNome; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Item2*>(o)->FNome; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Item2*>(o)->FNome_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Item2*>(o)->FNome_Specified; }},
    {"Peso", soap::Kind::Decimal, 1, true, &soap::TXSDecimal::staticInfo,
     [](soap::TRemotable* o) -> void* { return &static_cast<Item2*>(o)->FPeso; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Item2*>(o)->FPeso; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Item2*>(o)->FPeso_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Item2*>(o)->FPeso_Specified; }},
};

const soap::ClassInfo Item2::staticInfo = {
    {soap::TypeKind::Class, "Item2"},
    nullptr,
    s_properties,
    int(std::size(s_properties)),
    []() -> soap::TRemotable* { return new Item2; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<Item2* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<Item2**>(s) = static_cast<Item2*>(v); },
    false,
};

const soap::ClassInfo Item::staticInfo = {
    {soap::TypeKind::Class, "Item"},
    &Item2::staticInfo,
    nullptr,
    0,
    []() -> soap::TRemotable* { return new Item; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<Item* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<Item**>(s) = static_cast<Item*>(v); },
    false,
};

// ---- Pedido2 / Pedido

Pedido2::~Pedido2()
{
    soap::freeArray(FItens);
    soap::freeObject(FItem);
    soap::freeObject(FPeso);
    soap::freeObject(FData);
}

const soap::PropertyInfo Pedido2::s_properties[] = {
    {"Numero", soap::Kind::Integer, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FNumero; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FNumero; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FNumero_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FNumero_Specified; }},
    {"Ativo", soap::Kind::Boolean, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FAtivo; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FAtivo; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FAtivo_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FAtivo_Specified; }},
    {"Sequencia", soap::Kind::Int64, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FSequencia; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FSequencia; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FSequencia_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FSequencia_Specified; }},
    {"Fator", soap::Kind::Double, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FFator; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FFator; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FFator_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FFator_Specified; }},
    {"Cor", soap::Kind::Enum, 1, true, &Cor_info,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FCor; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FCor; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FCor_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FCor_Specified; }},
    {"Unidade", soap::Kind::Enum, 1, true, &Unidade_info,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FUnidade; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FUnidade; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FUnidade_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FUnidade_Specified; }},
    {"Observacao", soap::Kind::String, 5, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FObservacao; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FObservacao; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FObservacao_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FObservacao_Specified; }},
    {"Cliente", soap::Kind::String, 4, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FCliente; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FCliente; },
     nullptr, nullptr},
    {"Item", soap::Kind::Object, 5, true, &Item2::staticInfo,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FItem; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FItem; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FItem_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FItem_Specified; }},
    {"Itens", soap::Kind::Array, 5, true, &ArrayOfItem::info,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FItens; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FItens; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FItens_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FItens_Specified; }},
    {"Codigos", soap::Kind::Array, 5, true, &ArrayOfint::info,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FCodigos; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FCodigos; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FCodigos_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FCodigos_Specified; }},
    {"Etiquetas", soap::Kind::Array, 5, true, &ArrayOfstring::info,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FEtiquetas; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FEtiquetas; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FEtiquetas_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FEtiquetas_Specified; }},
    {"Peso", soap::Kind::Decimal, 1, true, &soap::TXSDecimal::staticInfo,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FPeso; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FPeso; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FPeso_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FPeso_Specified; }},
    {"Data", soap::Kind::DateTime, 5, true, &soap::TXSDateTime::staticInfo,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FData; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FData; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FData_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FData_Specified; }},
    {"Anexo", soap::Kind::Array, 5, true, &StreamBody::info,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FAnexo; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FAnexo; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FAnexo_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FAnexo_Specified; }},
    {"Extra", soap::Kind::Variant, 5, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FExtra; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FExtra; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FExtra_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FExtra_Specified; }},
    {"Referencia", soap::Kind::String, 9, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<Pedido2*>(o)->FReferencia; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const Pedido2*>(o)->FReferencia; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<Pedido2*>(o)->FReferencia_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const Pedido2*>(o)->FReferencia_Specified; }},
};

const soap::ClassInfo Pedido2::staticInfo = {
    {soap::TypeKind::Class, "Pedido2"},
    nullptr,
    s_properties,
    int(std::size(s_properties)),
    []() -> soap::TRemotable* { return new Pedido2; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<Pedido2* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<Pedido2**>(s) = static_cast<Pedido2*>(v); },
    false,
};

const soap::ClassInfo Pedido::staticInfo = {
    {soap::TypeKind::Class, "Pedido"},
    &Pedido2::staticInfo,
    nullptr,
    0,
    []() -> soap::TRemotable* { return new Pedido; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<Pedido* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<Pedido**>(s) = static_cast<Pedido*>(v); },
    false,
};

// ---- RetornoOfboolean2 / RetornoOfboolean

const soap::PropertyInfo RetornoOfboolean2::s_properties[] = {
    {"CodigoMensagem", soap::Kind::Integer, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<RetornoOfboolean2*>(o)->FCodigoMensagem; },
     [](const soap::TRemotable* o) -> const void*
         { return &static_cast<const RetornoOfboolean2*>(o)->FCodigoMensagem; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<RetornoOfboolean2*>(o)->FCodigoMensagem_Specified; },
     [](const soap::TRemotable* o) -> const bool*
         { return &static_cast<const RetornoOfboolean2*>(o)->FCodigoMensagem_Specified; }},
    {"DataRetorno", soap::Kind::String, 5, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<RetornoOfboolean2*>(o)->FDataRetorno; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const RetornoOfboolean2*>(o)->FDataRetorno; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<RetornoOfboolean2*>(o)->FDataRetorno_Specified; },
     [](const soap::TRemotable* o) -> const bool*
         { return &static_cast<const RetornoOfboolean2*>(o)->FDataRetorno_Specified; }},
    {"Mensagem", soap::Kind::String, 5, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<RetornoOfboolean2*>(o)->FMensagem; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const RetornoOfboolean2*>(o)->FMensagem; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<RetornoOfboolean2*>(o)->FMensagem_Specified; },
     [](const soap::TRemotable* o) -> const bool*
         { return &static_cast<const RetornoOfboolean2*>(o)->FMensagem_Specified; }},
    {"Objeto", soap::Kind::Boolean, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<RetornoOfboolean2*>(o)->FObjeto; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const RetornoOfboolean2*>(o)->FObjeto; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<RetornoOfboolean2*>(o)->FObjeto_Specified; },
     [](const soap::TRemotable* o) -> const bool*
         { return &static_cast<const RetornoOfboolean2*>(o)->FObjeto_Specified; }},
    {"Status", soap::Kind::Boolean, 1, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<RetornoOfboolean2*>(o)->FStatus; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const RetornoOfboolean2*>(o)->FStatus; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<RetornoOfboolean2*>(o)->FStatus_Specified; },
     [](const soap::TRemotable* o) -> const bool*
         { return &static_cast<const RetornoOfboolean2*>(o)->FStatus_Specified; }},
};

const soap::ClassInfo RetornoOfboolean2::staticInfo = {
    {soap::TypeKind::Class, "RetornoOfboolean2"},
    nullptr,
    s_properties,
    int(std::size(s_properties)),
    []() -> soap::TRemotable* { return new RetornoOfboolean2; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<RetornoOfboolean2* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<RetornoOfboolean2**>(s) = static_cast<RetornoOfboolean2*>(v); },
    false,
};

const soap::ClassInfo RetornoOfboolean::staticInfo = {
    {soap::TypeKind::Class, "RetornoOfboolean"},
    &RetornoOfboolean2::staticInfo,
    nullptr,
    0,
    []() -> soap::TRemotable* { return new RetornoOfboolean; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<RetornoOfboolean* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<RetornoOfboolean**>(s) = static_cast<RetornoOfboolean*>(v); },
    false,
};

// ---- fieldTO / requestTO (all members optional and unqualified)

const soap::PropertyInfo fieldTO::s_properties[] = {
    {"key", soap::Kind::String, 9, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<fieldTO*>(o)->Fkey; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const fieldTO*>(o)->Fkey; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<fieldTO*>(o)->Fkey_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const fieldTO*>(o)->Fkey_Specified; }},
    {"value", soap::Kind::String, 9, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<fieldTO*>(o)->Fvalue; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const fieldTO*>(o)->Fvalue; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<fieldTO*>(o)->Fvalue_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const fieldTO*>(o)->Fvalue_Specified; }},
};

const soap::ClassInfo fieldTO::staticInfo = {
    {soap::TypeKind::Class, "fieldTO"},
    nullptr,
    s_properties,
    int(std::size(s_properties)),
    []() -> soap::TRemotable* { return new fieldTO; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<fieldTO* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<fieldTO**>(s) = static_cast<fieldTO*>(v); },
    false,
};

requestTO::~requestTO() { soap::freeArray(Ffields); }

const soap::PropertyInfo requestTO::s_properties[] = {
    {"context", soap::Kind::String, 9, true, nullptr,
     [](soap::TRemotable* o) -> void* { return &static_cast<requestTO*>(o)->Fcontext; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const requestTO*>(o)->Fcontext; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<requestTO*>(o)->Fcontext_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const requestTO*>(o)->Fcontext_Specified; }},
    {"fields", soap::Kind::Array, 15, true, &responseTO::info,
     [](soap::TRemotable* o) -> void* { return &static_cast<requestTO*>(o)->Ffields; },
     [](const soap::TRemotable* o) -> const void* { return &static_cast<const requestTO*>(o)->Ffields; },
     [](soap::TRemotable* o) -> bool* { return &static_cast<requestTO*>(o)->Ffields_Specified; },
     [](const soap::TRemotable* o) -> const bool* { return &static_cast<const requestTO*>(o)->Ffields_Specified; }},
};

const soap::ClassInfo requestTO::staticInfo = {
    {soap::TypeKind::Class, "requestTO"},
    nullptr,
    s_properties,
    int(std::size(s_properties)),
    []() -> soap::TRemotable* { return new requestTO; },
    [](const void* s) -> soap::TRemotable* { return *static_cast<requestTO* const*>(s); },
    [](void* s, soap::TRemotable* v) { *static_cast<requestTO**>(s) = static_cast<requestTO*>(v); },
    false,
};

// ---- Interfaces

namespace {
constexpr auto In = soap::ParamDirection::In;
constexpr auto Var = soap::ParamDirection::Var;
constexpr auto Out = soap::ParamDirection::Out;

const soap::ParamInfo IAmostra_Enviar_params[] = {
    {"pedido", soap::Kind::Object, &Pedido2::staticInfo, In},
    {"cor", soap::Kind::Enum, &Cor_info, In},
    {"codigos", soap::Kind::Array, &ArrayOfint::info, In},
    {"texto", soap::Kind::String, nullptr, In},
    {"n", soap::Kind::Integer, nullptr, In},
};
const soap::ParamInfo IAmostra_EnviarArquivo_params[] = {
    {"arquivo", soap::Kind::Array, &StreamBody::info, In},
};
const soap::ParamInfo IAmostra_BaixarNota_params[] = {
    {"chave", soap::Kind::NamedString, &ChaveNota_info, In},
};
const soap::ParamInfo IAmostra_Ajustar_params[] = {
    {"item", soap::Kind::Object, &Item2::staticInfo, Var},
    {"itens", soap::Kind::Array, &ArrayOfItem::info, Var},
    {"nota", soap::Kind::String, nullptr, Out},
    {"n", soap::Kind::Integer, nullptr, Var},
};
const soap::MethodInfo IAmostra_methods[] = {
    {"Enviar", IAmostra_Enviar_params, 5, soap::Kind::Object, &RetornoOfboolean2::staticInfo},
    {"Nada", nullptr, 0, soap::Kind::Object, &RetornoOfboolean2::staticInfo},
    {"EnviarArquivo", IAmostra_EnviarArquivo_params, 1, soap::Kind::Object, &RetornoOfboolean2::staticInfo},
    {"BaixarNota", IAmostra_BaixarNota_params, 1, soap::Kind::NamedString, &NotaXml_info},
    {"Ajustar", IAmostra_Ajustar_params, 4, soap::Kind::Object, &RetornoOfboolean2::staticInfo},
};

const soap::ParamInfo IAmostraRpc_Consultar_params[] = {
    {"cep", soap::Kind::WideString, nullptr, In},
};
const soap::ParamInfo IAmostraRpc_ConsultarItem_params[] = {
    {"codigo", soap::Kind::Integer, nullptr, In},
};
const soap::ParamInfo IAmostraRpc_Gravar_params[] = {
    {"item", soap::Kind::Object, &Item2::staticInfo, In},
    {"codigos", soap::Kind::Array, &ArrayOfint::info, In},
};
const soap::ParamInfo IAmostraRpc_Trocar_params[] = {
    {"nome", soap::Kind::WideString, nullptr, In},
    {"dados", soap::Kind::Variant, nullptr, Var},
    {"total", soap::Kind::Integer, nullptr, Out},
};
const soap::MethodInfo IAmostraRpc_methods[] = {
    {"Consultar", IAmostraRpc_Consultar_params, 1, soap::Kind::WideString, nullptr},
    {"ConsultarItem", IAmostraRpc_ConsultarItem_params, 1, soap::Kind::Object, &Item2::staticInfo},
    {"Gravar", IAmostraRpc_Gravar_params, 2, soap::Kind::Boolean, nullptr},
    {"Trocar", IAmostraRpc_Trocar_params, 3, soap::Kind::Variant, nullptr},
};

const soap::ParamInfo IAmostraGet_Consultar_params[] = {
    {"Login", soap::Kind::String, nullptr, In},
};
const soap::ParamInfo IAmostraGet_Registrar_params[] = {
    {"Login", soap::Kind::String, nullptr, In},
    {"Texto", soap::Kind::String, nullptr, In},
};
const soap::MethodInfo IAmostraGet_methods[] = {
    {"Consultar", IAmostraGet_Consultar_params, 1, soap::Kind::NamedString, &NotaXml_info},
    // No result: the generator gives a procedure this row and passes no result slot.
    {"Registrar", IAmostraGet_Registrar_params, 2, soap::Kind::String, nullptr},
};

const soap::ParamInfo IAmostraTransacional_execute_params[] = {
    {"arg0", soap::Kind::Object, &requestTO::staticInfo, In},
};
const soap::MethodInfo IAmostraTransacional_methods[] = {
    {"execute", IAmostraTransacional_execute_params, 1, soap::Kind::Array, &responseTO::info},
};
} // namespace

const soap::InterfaceInfo IAmostra::info = {
    {soap::TypeKind::Interface, "IAmostra"},
    "{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}",
    IAmostra_methods,
    int(std::size(IAmostra_methods)),
};

const soap::InterfaceInfo IAmostraRpc::info = {
    {soap::TypeKind::Interface, "IAmostraRpc"},
    "{0A1B2C3D-4E5F-4061-9283-A4B5C6D7E8F9}",
    IAmostraRpc_methods,
    int(std::size(IAmostraRpc_methods)),
};

const soap::InterfaceInfo IAmostraGet::info = {
    {soap::TypeKind::Interface, "IAmostraGet"},
    "{3C4D5E6F-7A8B-4C9D-8E0F-1A2B3C4D5E6F}",
    IAmostraGet_methods,
    int(std::size(IAmostraGet_methods)),
};

const soap::InterfaceInfo IAmostraTransacional::info = {
    {soap::TypeKind::Interface, "IAmostraTransacional"},
    "{9D8C7B6A-5F4E-4D3C-B2A1-0F9E8D7C6B5A}",
    IAmostraTransacional_methods,
    int(std::size(IAmostraTransacional_methods)),
};

void registerBinding()
{
    static bool done = false;
    if (done) return;
    done = true;

    soap::InvokableRegistry& inv = soap::InvRegistry();
    soap::RemotableRegistry& rem = soap::RemClassRegistry();

    inv.RegisterInterface(&IAmostra::info, "http://tempuri.org/", "utf-8", "", "");
    inv.RegisterDefaultSOAPAction(&IAmostra::info, "http://tempuri.org/IAmostra/%operationName%");
    inv.RegisterInvokeOptions(&IAmostra::info, soap::ioDocument);
    inv.RegisterMethodInfo(&IAmostra::info, "Enviar", "", "[ReturnName=\"EnviarResult\"]", 5);
    inv.RegisterParamInfo(&IAmostra::info, "Enviar", "pedido", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/Fixture.Dados\"]", 4);
    inv.RegisterParamInfo(&IAmostra::info, "Enviar", "cor", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/Fixture.Dados\"]", 0);
    inv.RegisterParamInfo(&IAmostra::info, "Enviar", "codigos", "",
                          "[Namespace=\"http://schemas.microsoft.com/2003/10/Serialization/Arrays\", "
                          "ArrayItemName=\"int\"]",
                          4);
    inv.RegisterParamInfo(&IAmostra::info, "Enviar", "texto", "", "", 4);
    inv.RegisterParamInfo(&IAmostra::info, "Enviar", "EnviarResult", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/SGT.WebService\"]", 4);
    inv.RegisterMethodInfo(&IAmostra::info, "Nada", "", "[ReturnName=\"NadaResult\"]", 5);
    inv.RegisterParamInfo(&IAmostra::info, "Nada", "NadaResult", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/SGT.WebService\"]", 4);
    inv.RegisterMethodInfo(&IAmostra::info, "EnviarArquivo", "", "[ReturnName=\"EnviarArquivoResult\"]", 5);
    inv.RegisterParamInfo(&IAmostra::info, "EnviarArquivo", "arquivo", "",
                          "[Namespace=\"http://schemas.microsoft.com/Message\"]", 0);
    inv.RegisterParamInfo(&IAmostra::info, "EnviarArquivo", "EnviarArquivoResult", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/SGT.WebService\"]", 4);

    inv.RegisterMethodInfo(&IAmostra::info, "BaixarNota", "", "[ReturnName=\"BaixarNotaResult\"]", 5);
    inv.RegisterParamInfo(&IAmostra::info, "BaixarNota", "chave", "", "", 4);
    inv.RegisterParamInfo(&IAmostra::info, "BaixarNota", "BaixarNotaResult", "", "", 4);
    inv.RegisterMethodInfo(&IAmostra::info, "Ajustar", "", "[ReturnName=\"AjustarResult\"]", 5);
    inv.RegisterParamInfo(&IAmostra::info, "Ajustar", "item", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/Fixture.Dados\"]", 4);
    inv.RegisterParamInfo(&IAmostra::info, "Ajustar", "itens", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/Fixture.Dados\", "
                          "ArrayItemName=\"Item\"]",
                          4);
    inv.RegisterParamInfo(&IAmostra::info, "Ajustar", "nota", "", "", 12);
    inv.RegisterParamInfo(&IAmostra::info, "Ajustar", "AjustarResult", "",
                          "[Namespace=\"http://schemas.datacontract.org/2004/07/SGT.WebService\"]", 4);

    inv.RegisterInterface(&IAmostraRpc::info, "urn:Amostra-IAmostraRpc", "ISO-8859-1", "", "");
    inv.RegisterDefaultSOAPAction(&IAmostraRpc::info, "urn:Amostra-IAmostraRpc#%operationName%");

    inv.RegisterInterface(&IAmostraGet::info, "http://servico.invalid/amostra/Service.asmx", "utf-8", "", "");
    inv.RegisterDefaultSOAPAction(&IAmostraGet::info, "");

    inv.RegisterInterface(&IAmostraTransacional::info, kPagamentoNs, "", "", "");
    inv.RegisterDefaultSOAPAction(&IAmostraTransacional::info, "");
    inv.RegisterInvokeOptions(&IAmostraTransacional::info, soap::ioDocument);
    inv.RegisterMethodInfo(&IAmostraTransacional::info, "execute", "", "[ReturnName=\"return\"]", 9);
    inv.RegisterParamInfo(&IAmostraTransacional::info, "execute", "arg0", "", "", 8);
    inv.RegisterParamInfo(&IAmostraTransacional::info, "execute", "return", "", "[ArrayItemName=\"fields\"]", 8);

    rem.RegisterXSClass(&Item2::staticInfo, kDadosNs, "Item", "Item");
    rem.RegisterXSClass(&Item::staticInfo, kDadosNs, "Item", "");
    rem.RegisterXSClass(&Pedido2::staticInfo, kDadosNs, "Pedido", "Pedido");
    rem.RegisterExternalPropName(&Pedido2::staticInfo, "Itens", "[ArrayItemName=\"Item\"]");
    rem.RegisterXSClass(&Pedido::staticInfo, kDadosNs, "Pedido", "");
    rem.RegisterXSInfo(&ArrayOfItem::info, kDadosNs, "ArrayOfItem", "");
    rem.RegisterXSInfo(&Cor_info, kDadosNs, "Cor", "");
    rem.RegisterXSInfo(&Unidade_info, kDadosNs, "Unidade", "");
    rem.RegisterXSClass(&RetornoOfboolean2::staticInfo, kResultNs, "RetornoOfboolean", "RetornoOfboolean");
    rem.RegisterXSClass(&RetornoOfboolean::staticInfo, kResultNs, "RetornoOfboolean", "");
    rem.RegisterXSInfo(&ArrayOfint::info, kArraysNs, "ArrayOfint", "");
    rem.RegisterXSInfo(&ArrayOfstring::info, kArraysNs, "ArrayOfstring", "");
    rem.RegisterXSInfo(&StreamBody::info, kMessageNs, "StreamBody", "");
    rem.RegisterXSInfo(&ChaveNota_info, kTempuriNs, "ChaveNota", "");
    rem.RegisterXSInfo(&NotaXml_info, kTempuriNs, "NotaXml", "");
    rem.RegisterXSClass(&requestTO::staticInfo, kPagamentoNs, "requestTO", "");
    rem.RegisterExternalPropName(&requestTO::staticInfo, "fields", "[ArrayItemName=\"fields\"]");
    rem.RegisterXSClass(&fieldTO::staticInfo, kPagamentoNs, "fieldTO", "");
    rem.RegisterXSInfo(&responseTO::info, kPagamentoNs, "responseTO", "");
}

} // namespace fixture
