// Serialisation of the fixture binding: what goes on the wire for each kind of member and
// parameter, what comes back from answers (good, faulty and broken), and who frees what.

#include "fixture_binding.h"

#include "soap/ownership.h"
#include "soap/registry.h"
#include "soap/xml.h"

#include <QTimeZone>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace fixture;

// GoogleTest looks for PrintTo in the namespace of the argument's type. QString is a global type,
// so this has to stay outside the unnamed namespace below or failed comparisons would not print
// the text.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The namespaces are spelled out here and not taken from the binding's tables, so a wrong
// namespace in a table makes a comparison fail.
const QString kDados = QStringLiteral("http://schemas.datacontract.org/2004/07/Fixture.Dados");
const QString kResult = QStringLiteral("http://schemas.datacontract.org/2004/07/SGT.WebService");
const QString kArrays = QStringLiteral("http://schemas.microsoft.com/2003/10/Serialization/Arrays");
const QString kTempuri = QStringLiteral("http://tempuri.org/");
const QString kRpcNs = QStringLiteral("urn:Amostra-IAmostraRpc");

// One element of a document as a namespace-aware reader sees it; path is the local names
// from the root, joined by '/'.
struct El {
    // text holds what stands directly inside the element, without the text of its children.
    // Prefixes are resolved into ns and do not appear in path.
    QString path, ns, text;
    bool nil = false;
    QString xsiType; // as written (prefix:local)
    QXmlStreamAttributes attributes;
};

// Flattens a document into a list in document order, parents before their children. Broken XML
// marks the running test as failed but does not stop it: the elements read up to the error are
// still returned.
std::vector<El> elements(const QByteArray& xml)
{
    std::vector<El> out;
    // A stack of the elements not yet closed, innermost last. It holds indexes and not pointers
    // because out moves its contents when it grows.
    std::vector<std::size_t> open;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            El e;
            // The parent's path is extended by one name, giving for example Envelope/Body/Enviar.
            // Siblings with the same name get the same path, which is what all() and count() rely
            // on.
            e.path = (open.empty() ? QString() : out[open.back()].path + u'/') + r.name().toString();
            e.ns = r.namespaceUri().toString();
            // Only the literal "true" counts; the other legal spelling, "1", would be taken as not
            // nil.
            e.nil = r.attributes().value(QLatin1String(soap::kXsiNs), QLatin1String("nil")) == u"true";
            e.xsiType = r.attributes().value(QLatin1String(soap::kXsiNs), QLatin1String("type")).toString();
            e.attributes = r.attributes();
            // Done before the element is appended, while out.size() is still the index the element
            // is about to get.
            open.push_back(out.size());
            out.push_back(e);
            break;
        }
        case QXmlStreamReader::Characters:
            // The reader may hand over one text in several pieces, so they are joined. At the end
            // of the stack is the element the text belongs to.
            if (!open.empty()) out[open.back()].text += r.text();
            break;
        // The reader reports an end only for an element it has reported the start of, so the stack
        // is not empty here.
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        default: break;
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString() << "\n" << xml.toStdString();
    return out;
}

// The pointers lead into els, so the list must outlive them and stay unchanged.
std::vector<const El*> all(const std::vector<El>& els, const QString& path)
{
    std::vector<const El*> out;
    for (const El& e : els)
        if (e.path == path) out.push_back(&e);
    return out;
}

// Gives the first match in document order, or null. The tests also use the null to show that
// something was not sent.
const El* find(const std::vector<El>& els, const QString& path)
{
    for (const El& e : els)
        if (e.path == path) return &e;
    return nullptr;
}

int count(const std::vector<El>& els, const QString& path) { return int(all(els, path).size()); }

// The array types are plain aggregates over std::vector, as generated.
template <class A>
A make(std::initializer_list<typename A::value_type> items)
{
    // The array structs do not inherit the constructors of std::vector, so the items go in through
    // assign.
    A a;
    a.assign(items);
    return a;
}

class XmlTest : public ::testing::Test {
protected:
    // Runs once before the first test of this suite. The value type tests use plain TEST, so they
    // do without the registration.
    static void SetUpTestSuite() { registerBinding(); }
};

// Counts its destructions, to show who frees the objects a class holds.
int g_destroyed = 0;
// Has no classInfo of its own, so to the runtime it is an ordinary Item. The virtual destructor
// makes the count right even when the object is deleted as an Item2*.
class CountingItem : public Item {
public:
    ~CountingItem() override { ++g_destroyed; }
};

// The default peso is a null string and leaves Peso unset. An empty string that is not null would
// reach TXSDecimal, which refuses it. The caller owns the item until it hands it to an object or
// array.
Item2* newItem(int codigo, const QString& nome, const QString& peso = {})
{
    auto* it = new Item;
    it->setCodigo(codigo);
    it->setNome(nome);
    if (!peso.isNull()) it->setPeso(new soap::TXSDecimal(peso));
    return it;
}

// A Pedido with every member set but Unidade (whose enumeration has no known values).
Pedido2* fullPedido()
{
    auto* p = new Pedido;
    p->setNumero(-17);
    // The same value as a fresh object has, so only the raised flag brings it into the message.
    p->setAtivo(false);
    // This is 2 to the power 53 plus 1, the first whole number a double cannot hold. A conversion
    // through double on the way would change it.
    p->setSequencia(9007199254740993LL);
    // 0.1 has no exact binary form, so the text must carry enough digits to give back the same
    // double.
    p->setFator(0.1);
    p->setCor(Cor::Vermelho);
    // Needs both escaping, for & and <, and correct encoding of the letters outside ASCII.
    p->setObservacao(QStringLiteral("ação & <coisas>"));
    p->setCliente(QStringLiteral("Cliente 1"));
    p->setItem(newItem(1, QStringLiteral("um"), QStringLiteral("1.5")));
    // The null stands between two items so that a reader that drops it would shift the last one.
    // The third item has an assigned empty name and a negative weight.
    p->setItens(make<ArrayOfItem>({newItem(2, QStringLiteral("dois")), nullptr,
                                   newItem(3, QStringLiteral(""), QStringLiteral("-0.001"))}));
    p->setCodigos(make<ArrayOfint>({1, -2, 2147483647}));
    p->setEtiquetas(make<ArrayOfstring>({QStringLiteral("a"), QStringLiteral(""), QStringLiteral("ç")}));
    // Has 29 digits, more than a double can hold, so the value must stay a decimal all the way.
    p->setPeso(new soap::TXSDecimal(QStringLiteral("12345678901234567890.123456789")));
    auto* d = new soap::TXSDateTime;
    d->XSToNative(QStringLiteral("2026-12-15T10:30:00.250-03:00"));
    p->setData(d);
    // A zero byte shows that the data is not cut as a C string would be, and bytes above 7f that
    // it is not treated as text.
    p->setAnexo(make<StreamBody>({0x00, 0xff, 0x10, 0x80}));
    p->setExtra(QVariant(42));
    p->setReferencia(QStringLiteral("ref"));
    return p;
}

std::vector<El> requestElements(const soap::Request& r) { return elements(r.body); }

} // namespace

// ---- Value types

TEST(XsValueTypes, DecimalCanonicalFormAndRefusals)
{
    // The canonical form has no plus sign, no useless zeros and no negative zero, and keeps a
    // digit before the point: +007.50 becomes 7.5 and .5 becomes 0.5. Spaces around the number are
    // dropped. The long last entry comes back digit for digit, which rules out a detour through a
    // floating-point type.
    const std::pair<const char*, const char*> good[] = {
        {"0", "0"},
        {"+007.50", "7.5"},
        {"-0.000", "0"},
        {".5", "0.5"},
        {"1.", "1"},
        {" -12.340 ", "-12.34"},
        {"123456789012345678901234567890.000000000000000001", "123456789012345678901234567890.000000000000000001"},
    };
    for (const auto& [in, canonical] : good) {
        EXPECT_EQ(soap::TXSDecimal(QString::fromUtf8(in)).DecimalString(), QString::fromUtf8(canonical)) << in;
    }
    // At least one digit is needed, and exponents, commas, doubled signs and inner spaces are
    // refused. isValid and the constructor must agree on every entry, since one reports by return
    // value and the other by exception.
    for (const char* bad : {"", ".", "+", "-", "1e5", "1.2.3", "abc", "1,5", "--1", "1 2"}) {
        EXPECT_FALSE(soap::TXSDecimal::isValid(QString::fromUtf8(bad))) << bad;
        EXPECT_THROW(soap::TXSDecimal(QString::fromUtf8(bad)), std::invalid_argument) << bad;
    }
}

TEST(XsValueTypes, DateTimeLexicalForms)
{
    // A zero fraction is dropped, and +00:00 turns into Z. Digits past the milliseconds are cut
    // and not rounded, so .1239 gives .123. The hour 24 is the end of the day and becomes midnight
    // of the next one, which here also changes the year.
    const std::pair<const char*, const char*> good[] = {
        {"2026-12-15T10:30:00.250-03:00", "2026-12-15T10:30:00.250-03:00"},
        {"2026-12-15T10:30:00", "2026-12-15T10:30:00"},
        {"2026-12-15T10:30:00.000+00:00", "2026-12-15T10:30:00Z"},
        {"2026-12-15T10:30:00Z", "2026-12-15T10:30:00Z"},
        {"2026-12-15T10:30:00.1239+05:30", "2026-12-15T10:30:00.123+05:30"},
        {"2026-12-31T24:00:00", "2027-01-01T00:00:00"},
    };
    for (const auto& [in, out] : good) {
        soap::TXSDateTime d;
        d.XSToNative(QString::fromUtf8(in));
        EXPECT_EQ(d.NativeToXS(), QString::fromUtf8(out)) << in;
    }
    // The near misses matter most: 24:00:01 fails because hour 24 is valid only as 24:00:00,
    // +15:00 is beyond the largest offset of 14 hours, and +0300 lacks its colon. February 30 has
    // the right shape but is not a date.
    for (const char* bad : {"", "2026-02-30T00:00:00", "2026-12-15 10:30:00", "2026-12-15T10:30", "2026-12-15T25:00:00",
                            "2026-12-15T24:00:01", "2026-12-15T10:30:00+15:00", "2026-12-15T10:30:00.",
                            "26-12-15T10:30:00", "2026-12-15T10:30:00+0300"}) {
        soap::TXSDateTime d;
        EXPECT_THROW(d.XSToNative(QString::fromUtf8(bad)), std::invalid_argument) << bad;
    }

    soap::TXSDateTime d;
    d.XSToNative(QStringLiteral("2026-12-15T10:30:00-03:00"));
    // 10:30 at three hours behind UTC is 13:30 UTC.
    EXPECT_EQ(d.AsDateTime().toUTC(), QDateTime(QDate(2026, 12, 15), QTime(13, 30), QTimeZone::utc()));
    EXPECT_EQ(soap::TXSDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())).NativeToXS(),
              QStringLiteral("2026-01-02T03:04:05Z"));
    // Through a QDateTime and back, a value keeps its offset, its Z, or its lack of either.
    for (const char* text : {"2026-12-15T10:30:00+05:30", "2026-12-15T10:30:00-03:00", "2026-12-15T10:30:00Z",
                             "2026-12-15T10:30:00"}) {
        soap::TXSDateTime x;
        x.XSToNative(QString::fromUtf8(text));
        EXPECT_EQ(soap::TXSDateTime(x.AsDateTime()).NativeToXS(), QString::fromUtf8(text)) << text;
    }
    d.XSToNative(QStringLiteral("2026-12-15T10:30:00+05:30"));
    // QDateTime gives the offset in seconds, 19800 here, while offsetMinutes() of TXSDateTime
    // counts in minutes.
    EXPECT_EQ(d.AsDateTime().offsetFromUtc(), 5 * 3600 + 30 * 60);
    d.XSToNative(QStringLiteral("2026-12-15T10:30:00"));
    // A text without an offset is taken as local time. Its instant depends on the machine's time
    // zone, so only the kind of time is checked.
    EXPECT_EQ(d.AsDateTime().timeSpec(), Qt::LocalTime);
}

// ---- Objects

TEST_F(XmlTest, FreshObjectWritesOnlyItsRequiredMembers)
{
    auto p = std::make_unique<Pedido2>();
    // Zero written through the fields alone does not make a member present.
    for (int i = 0; i < Pedido2::staticInfo.propertyCount; ++i) {
        // field() gives the address of the raw member and so goes around the setter: the value is
        // written but the flag stays down. The kind must match the C++ type in the cast, or the
        // write would hit the wrong number of bytes.
        const soap::PropertyInfo& prop = Pedido2::staticInfo.properties[i];
        if (prop.kind == soap::Kind::Integer) *static_cast<std::int32_t*>(prop.field(p.get())) = 0;
        if (prop.kind == soap::Kind::Boolean) *static_cast<bool*>(prop.field(p.get())) = false;
    }
    const auto els = elements(soap::toXml(*p, QStringLiteral("Pedido"), kDados));
    // The root and Cliente, and nothing else: the numbers and booleans just written must not show
    // up.
    ASSERT_EQ(els.size(), 2u);
    EXPECT_EQ(els[0].path, QStringLiteral("Pedido"));
    // The required string is there, empty: strings are never nil.
    EXPECT_EQ(els[1].path, QStringLiteral("Pedido/Cliente"));
    EXPECT_EQ(els[1].ns, kDados);
    EXPECT_FALSE(els[1].nil);
    EXPECT_TRUE(els[1].text.isEmpty());

    // The same values as before, this time through the setters, so now they must be written.
    p->setNumero(0);
    p->setAtivo(false);
    const auto set = elements(soap::toXml(*p, QStringLiteral("Pedido"), kDados));
    ASSERT_TRUE(find(set, QStringLiteral("Pedido/Numero")));
    EXPECT_EQ(find(set, QStringLiteral("Pedido/Numero"))->text, QStringLiteral("0"));
    EXPECT_EQ(find(set, QStringLiteral("Pedido/Ativo"))->text, QStringLiteral("false"));
}

TEST_F(XmlTest, AssignedEmptyStringIsAnEmptyElement)
{
    // Qt tells a null string from an empty one, but on the wire they must look the same: the
    // raised flag brings the element in, and neither form makes it nil.
    for (const QString& empty : {QString(), QStringLiteral("")}) {
        Pedido2 p;
        p.setObservacao(empty);
        const auto els = elements(soap::toXml(p, QStringLiteral("Pedido"), kDados));
        const El* obs = find(els, QStringLiteral("Pedido/Observacao"));
        ASSERT_TRUE(obs) << "null: " << empty.isNull();
        EXPECT_FALSE(obs->nil);
        EXPECT_TRUE(obs->text.isEmpty());
    }
}

TEST_F(XmlTest, DestroyingAnObjectFreesWhatItHolds)
{
    // The object is deleted once through its own class and once through its base, so a destructor
    // that was not virtual would show in the second pass.
    for (bool throughElementClass : {false, true}) {
        g_destroyed = 0;
        auto* item = new CountingItem;
        item->setPeso(new soap::TXSDecimal(QStringLiteral("2")));
        ArrayOfItem itens;
        for (int i = 0; i < 3; ++i) itens.push_back(new CountingItem);
        if (throughElementClass) {
            auto* p = new Pedido;
            p->setItem(item);
            // Moving empties the local vector, which leaves the Pedido as the one holder of the
            // three items.
            p->setItens(std::move(itens));
            p->setData(new soap::TXSDateTime);
            delete p;
        } else {
            Pedido2* p = new Pedido;
            p->setItem(item);
            p->setItens(std::move(itens));
            p->setPeso(new soap::TXSDecimal);
            delete p;
        }
        // One item in setItem and three in the array. The decimal and date objects have no
        // counter, so a leak checker is needed to notice those.
        EXPECT_EQ(g_destroyed, 4);
    }
}

TEST_F(XmlTest, EveryMemberKindSurvivesARoundTrip)
{
    std::unique_ptr<Pedido2> p(fullPedido());
    const QByteArray xml = soap::toXml(*p, QStringLiteral("Pedido"), kDados);
    // The reader gets only the table of Pedido2 and returns a base pointer; the caller owns the
    // object. The cast further down confirms that the table created something usable as a Pedido2.
    std::unique_ptr<soap::TRemotable> back(soap::fromXml(xml, Pedido2::staticInfo));
    ASSERT_TRUE(back);
    QString why;
    EXPECT_TRUE(soap::sameContent(*p, *back, &why)) << why.toStdString() << "\n" << xml.toStdString();
    auto* q = dynamic_cast<Pedido2*>(back.get());
    ASSERT_TRUE(q);
    // A member that was not sent must come back unset and not as a zero value, or it could no
    // longer be sent on.
    EXPECT_FALSE(q->Unidade_Specified());
    EXPECT_EQ(q->Itens()[1], nullptr);
    EXPECT_EQ(q->Data()->offsetMinutes(), -180);

    // What went out, for the kinds whose text is ours to choose.
    const auto els = elements(xml);
    EXPECT_EQ(find(els, QStringLiteral("Pedido/Anexo"))->text, QStringLiteral("AP8QgA=="));
    EXPECT_EQ(find(els, QStringLiteral("Pedido/Cor"))->text, QStringLiteral("Vermelho"));
    // Referencia is the member declared without a namespace, so the default namespace of its
    // parent must not leak onto it.
    EXPECT_EQ(find(els, QStringLiteral("Pedido/Referencia"))->ns, QString());
    const auto items = all(els, QStringLiteral("Pedido/Itens/Item"));
    ASSERT_EQ(items.size(), 3u);
    // The null entry takes up its place as a nil element, which lets the reader put it back at
    // index 1.
    EXPECT_TRUE(items[1]->nil);
    EXPECT_EQ(find(els, QStringLiteral("Pedido/Codigos/int"))->ns, kArrays);
    // The middle string is empty and still needs an element of its own, or three labels would come
    // back as two.
    EXPECT_EQ(count(els, QStringLiteral("Pedido/Etiquetas/string")), 3);

    // A difference anywhere below is found and named.
    q->Itens()[2]->setCodigo(4);
    // Codigo of the third item was 3 and is now 4. The message must give the whole path with the
    // index, counted from zero.
    EXPECT_FALSE(soap::sameContent(*p, *back, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("Itens[2].Codigo"))) << why.toStdString();
    // For this member the value is zero on both sides and only the flag differs, so sameContent
    // has to compare presence as well as value.
    q->setUnidade(Unidade{});
    EXPECT_FALSE(soap::sameContent(*p, *back, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("Unidade"))) << why.toStdString();
}

// ---- Requests

TEST_F(XmlTest, DocumentRequestShape)
{
    std::unique_ptr<Pedido2> pedido(new Pedido);
    pedido->setNumero(5);
    pedido->setReferencia(QStringLiteral("r"));
    // Raises the flag for a null pointer, which is why a nil Item is expected in the request.
    pedido->setItem(nullptr);
    pedido->setItens(make<ArrayOfItem>({newItem(1, QStringLiteral("a"))}));
    // The argument array needs the address of a pointer variable, which unique_ptr does not offer
    // through get(). The unique_ptr remains the owner.
    Pedido2* pedidoArg = pedido.get();
    Cor cor = Cor::Verde;
    ArrayOfint codigos = make<ArrayOfint>({10, 20, 30});
    QString texto = QStringLiteral("olá");
    std::int32_t n = 7;
    // One address for each parameter, in the order of the declaration. The entries are untyped, so
    // nothing but the table tells the runtime how to read them.
    const void* args[] = {&pedidoArg, &cor, &codigos, &texto, &n};
    const soap::Request req = soap::buildRequest(IAmostra::info, 0, args);

    EXPECT_EQ(req.soapAction, QStringLiteral("http://tempuri.org/IAmostra/Enviar"));
    EXPECT_EQ(req.contentType, QByteArray("text/xml; charset=utf-8"));
    EXPECT_TRUE(req.body.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << req.body.toStdString();
    const auto els = requestElements(req);
    const QString op = QStringLiteral("Envelope/Body/Enviar");
    ASSERT_TRUE(find(els, op)) << req.body.toStdString();
    EXPECT_EQ(find(els, QStringLiteral("Envelope"))->ns, QLatin1String(soap::kEnvelopeNs));
    EXPECT_EQ(find(els, op)->ns, kTempuri);
    for (const char* param : {"pedido", "cor", "codigos", "texto", "n"})
        EXPECT_EQ(find(els, op + u'/' + QLatin1String(param))->ns, kTempuri) << param;
    // The parameter element belongs to the service's namespace, but the members inside it belong
    // to that of their type, so the namespace changes one level down.
    EXPECT_EQ(find(els, op + QStringLiteral("/pedido/Numero"))->ns, kDados);
    EXPECT_EQ(find(els, op + QStringLiteral("/pedido/Referencia"))->ns, QString());
    EXPECT_TRUE(find(els, op + QStringLiteral("/pedido/Item"))->nil);
    EXPECT_EQ(find(els, op + QStringLiteral("/pedido/Itens/Item/Codigo"))->ns, kDados);
    EXPECT_EQ(find(els, op + QStringLiteral("/cor"))->text, QStringLiteral("Verde"));
    EXPECT_EQ(count(els, op + QStringLiteral("/codigos/int")), 3);
    EXPECT_EQ(find(els, op + QStringLiteral("/codigos/int"))->ns, kArrays);
    EXPECT_EQ(find(els, op + QStringLiteral("/texto"))->text, texto);
    EXPECT_EQ(find(els, op + QStringLiteral("/n"))->text, QStringLiteral("7"));
    // That attribute belongs to the RPC/encoded style and has no place in a literal message.
    EXPECT_FALSE(req.body.contains("encodingStyle"));

    // A null object parameter whose entry allows nil is nil; a null string is just empty.
    pedidoArg = nullptr;
    // args holds the addresses of these variables, so changing them is enough to change the next
    // request.
    texto = QString();
    const auto nilEls = requestElements(soap::buildRequest(IAmostra::info, 0, args));
    EXPECT_TRUE(find(nilEls, op + QStringLiteral("/pedido"))->nil);
    EXPECT_FALSE(find(nilEls, op + QStringLiteral("/texto"))->nil);
}

TEST_F(XmlTest, ValuesWithoutAnXmlNameAreRefused)
{
    struct Case {
        const char* what;
        // Puts one bad value into either the object or the parameter. The value must be refused in
        // both places, and the error must name what the third field says.
        std::function<void(Pedido2&, Cor&)> set;
        const char* named;
    };
    const Case cases[] = {
        {"parameter out of range", [](Pedido2&, Cor& c) { c = static_cast<Cor>(7); }, "Cor"},
        {"member out of range", [](Pedido2& p, Cor&) { p.setCor(static_cast<Cor>(-1)); }, "Cor"},
        {"enumeration without values", [](Pedido2& p, Cor&) { p.setUnidade(Unidade{}); }, "Unidade"},
    };
    // Each case starts from valid, mostly unset values, so the one that set() changes is the only
    // possible reason for the error.
    for (const Case& c : cases) {
        Pedido2 pedido;
        Pedido2* pedidoArg = &pedido;
        Cor cor = Cor::Azul;
        ArrayOfint codigos;
        QString texto;
        std::int32_t n = 0;
        c.set(pedido, cor);
        const void* args[] = {&pedidoArg, &cor, &codigos, &texto, &n};
        try {
            soap::buildRequest(IAmostra::info, 0, args);
            // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL would
            // leave the test.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const soap::Error& e) {
            EXPECT_EQ(e.kind(), soap::Error::Marshal) << c.what;
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << c.what << ": " << e.what();
        }
    }
}

TEST_F(XmlTest, RpcRequestShape)
{
    std::unique_ptr<Item2> item(newItem(3, QStringLiteral("x"), QStringLiteral("0.50")));
    Item2* itemArg = item.get();
    ArrayOfint codigos = make<ArrayOfint>({4, 5});
    const void* args[] = {&itemArg, &codigos};
    const soap::Request req = soap::buildRequest(IAmostraRpc::info, 2, args);

    // Here the action is the namespace, a # and the method name. The document interface puts the
    // interface name in between, with slashes.
    EXPECT_EQ(req.soapAction, QStringLiteral("urn:Amostra-IAmostraRpc#Gravar"));
    EXPECT_EQ(req.contentType, QByteArray("text/xml; charset=ISO-8859-1"));
    const auto els = requestElements(req);
    const El* body = find(els, QStringLiteral("Envelope/Body"));
    ASSERT_TRUE(body) << req.body.toStdString();
    EXPECT_EQ(body->attributes.value(QLatin1String(soap::kEnvelopeNs), QLatin1String("encodingStyle")).toString(),
              QLatin1String(soap::kEncodingNs));
    const QString op = QStringLiteral("Envelope/Body/Gravar");
    EXPECT_EQ(find(els, op)->ns, kRpcNs);
    // elements() resolves prefixes away, so the prefix itself can be checked only in the raw
    // bytes.
    EXPECT_TRUE(req.body.contains("<ns1:Gravar xmlns:ns1=\"urn:Amostra-IAmostraRpc\">")) << req.body.toStdString();

    const El* itemEl = find(els, op + QStringLiteral("/item"));
    EXPECT_EQ(itemEl->ns, QString());
    // Only the local name is checked, since the prefix in front of the colon is free to vary.
    EXPECT_TRUE(itemEl->xsiType.endsWith(QStringLiteral(":Item")));
    // In the encoded style the members carry no namespace; in the document request the same Codigo
    // stands in that of its type. What identifies the value here is the xsi:type.
    EXPECT_EQ(find(els, op + QStringLiteral("/item/Codigo"))->ns, QString());
    EXPECT_EQ(find(els, op + QStringLiteral("/item/Codigo"))->xsiType, QStringLiteral("xsd:int"));
    EXPECT_EQ(find(els, op + QStringLiteral("/item/Nome"))->xsiType, QStringLiteral("xsd:string"));
    EXPECT_EQ(find(els, op + QStringLiteral("/item/Peso"))->xsiType, QStringLiteral("xsd:decimal"));
    EXPECT_EQ(find(els, op + QStringLiteral("/item/Peso"))->text, QStringLiteral("0.5"));

    const El* arr = find(els, op + QStringLiteral("/codigos"));
    EXPECT_EQ(arr->xsiType, QStringLiteral("SOAP-ENC:Array"));
    // The number in brackets is the count of items, so it must agree with the two children checked
    // below.
    EXPECT_EQ(arr->attributes.value(QLatin1String(soap::kEncodingNs), QLatin1String("arrayType")).toString(),
              QStringLiteral("xsd:int[2]"));
    EXPECT_EQ(count(els, op + QStringLiteral("/codigos/item")), 2);
    EXPECT_EQ(find(els, op + QStringLiteral("/codigos/item"))->xsiType, QStringLiteral("xsd:int"));
}

TEST_F(XmlTest, Latin1RequestIsEncodedInLatin1)
{
    // The ç exists in ISO-8859-1 as the single byte e7, but the euro sign does not, so it has to
    // go out as the character reference &#8364;. One string thus covers both ways.
    QString cep = QStringLiteral("Praça € 1");
    const void* args[] = {&cep};
    const soap::Request req = soap::buildRequest(IAmostraRpc::info, 0, args);
    EXPECT_TRUE(req.body.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")) << req.body.toStdString();
    // The literal is split after \xe7 because the following a is itself a hex digit and would be
    // read as part of the escape.
    EXPECT_TRUE(req.body.contains("Pra\xe7" "a &#8364; 1")) << req.body.toStdString();
    // The reader gets the raw bytes and follows the encoding named in the declaration. A
    // declaration that did not match the bytes would give a wrong cep below.
    const auto els = elements(req.body);
    const El* part = find(els, QStringLiteral("Envelope/Body/Consultar/cep"));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->text, cep);
    EXPECT_EQ(part->xsiType, QStringLiteral("xsd:string"));
}

// ---- Answers

namespace {

// The body goes in as it stands, so callers must pass well-formed XML. There is no XML
// declaration, which makes the text UTF-8. The prefix s is in scope for the body, as the fault
// test needs.
QByteArray envelope(const QByteArray& body)
{
    return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
           "</s:Body></s:Envelope>";
}

// Declares the prefixes a and i on the result element, so the content can use them freely. Names
// without a prefix fall into the service's namespace, not into that of the result's members.
QByteArray enviarResponse(const QByteArray& resultContent)
{
    return envelope("<EnviarResponse xmlns=\"http://tempuri.org/\"><EnviarResult "
                    "xmlns:a=\"http://schemas.datacontract.org/2004/07/SGT.WebService\" "
                    "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\">" +
                    resultContent + "</EnviarResult></EnviarResponse>");
}

} // namespace

TEST_F(XmlTest, ReadsADocumentAnswer)
{
    // Covers what a reader has to put up with: a nil member, an element the table does not know
    // (Novo, skipped with its child) and a boolean written as 1.
    const QByteArray xml =
        enviarResponse("<a:CodigoMensagem>200</a:CodigoMensagem><a:DataRetorno>15/12/2026</a:DataRetorno>"
                       "<a:Mensagem i:nil=\"true\"/><a:Novo><a:x>1</a:x></a:Novo>"
                       "<a:Objeto>true</a:Objeto><a:Status>1</a:Status>");
    RetornoOfboolean2* r = nullptr;
    soap::readResponse(xml, IAmostra::info, 0, &r);
    ASSERT_TRUE(r);
    // The runtime created the object and passes it to the caller. It is wrapped right after the
    // null check so that it is freed however the test goes on.
    std::unique_ptr<RetornoOfboolean2> owned(r);
    EXPECT_EQ(r->CodigoMensagem(), 200);
    EXPECT_EQ(r->DataRetorno(), QStringLiteral("15/12/2026"));
    EXPECT_TRUE(r->Mensagem_Specified());
    EXPECT_TRUE(r->Mensagem().isNull());
    EXPECT_TRUE(r->Objeto());
    EXPECT_TRUE(r->Status());

    // An answer that leaves members out leaves them unset.
    RetornoOfboolean2* partial = nullptr;
    soap::readResponse(enviarResponse("<a:Status>false</a:Status>"), IAmostra::info, 0, &partial);
    std::unique_ptr<RetornoOfboolean2> ownedPartial(partial);
    EXPECT_FALSE(partial->CodigoMensagem_Specified());
    EXPECT_TRUE(partial->Status_Specified());

    // nil result
    RetornoOfboolean2 sentinel;
    // Starts out pointing at a real object, so a null afterwards must have been written by the
    // call. The old object lives on the stack, so readResponse must overwrite the pointer without
    // deleting what it pointed to.
    RetornoOfboolean2* nilResult = &sentinel;
    soap::readResponse(
        envelope("<EnviarResponse xmlns=\"http://tempuri.org/\"><EnviarResult "
                 "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" i:nil=\"true\"/></EnviarResponse>"),
        IAmostra::info, 0, &nilResult);
    EXPECT_EQ(nilResult, nullptr);
}

TEST_F(XmlTest, ReadsRpcAnswers)
{
    // Declares ISO-8859-1, so the byte e3 in the first answer has to be read as ã.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SOAP-ENV:Envelope "
                            "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                            "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>";
    const QByteArray tail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

    QString text;
    soap::readResponse(head + "<ns1:ConsultarResponse xmlns:ns1=\"urn:Amostra-IAmostraRpc\">"
                              "<return xsi:type=\"xsd:string\">S\xe3o Paulo</return></ns1:ConsultarResponse>" + tail,
                       IAmostraRpc::info, 0, &text);
    EXPECT_EQ(text, QStringLiteral("São Paulo"));

    Item2* item = nullptr;
    // The result element is called Resultado here and not return, and its type prefix leads to an
    // unrelated namespace. Neither keeps it from being read as an Item2. Nome is absent and must
    // stay unset.
    soap::readResponse(head +
                           "<ns1:ConsultarItemResponse xmlns:ns1=\"urn:Amostra-IAmostraRpc\">"
                           "<Resultado xsi:type=\"ns2:Item\" xmlns:ns2=\"x\"><Codigo xsi:type=\"xsd:int\">9</Codigo>"
                           "<Peso xsi:type=\"xsd:decimal\">1.10</Peso></Resultado></ns1:ConsultarItemResponse>" +
                           tail,
                       IAmostraRpc::info, 1, &item);
    ASSERT_TRUE(item);
    std::unique_ptr<Item2> owned(item);
    EXPECT_EQ(item->Codigo(), 9);
    EXPECT_FALSE(item->Nome_Specified());
    EXPECT_EQ(item->Peso()->DecimalString(), QStringLiteral("1.1"));
}

TEST_F(XmlTest, FaultBecomesAnError)
{
    // The fault stands where the answer's wrapper would be, so it has to be recognised before the
    // wrapper's name is checked. The prefix xml on the language attribute needs no declaration.
    const QByteArray xml = envelope("<s:Fault><faultcode>s:Client</faultcode><faultstring xml:lang=\"pt-BR\">Pedido "
                                    "inválido</faultstring><detail><Erro xmlns=\"urn:x\"><Codigo>12</Codigo></Erro>"
                                    "</detail></s:Fault>");
    RetornoOfboolean2* r = nullptr;
    try {
        soap::readResponse(xml, IAmostra::info, 0, &r);
        FAIL() << "no error";
    } catch (const soap::Error& e) {
        EXPECT_EQ(e.kind(), soap::Error::Fault);
        // Kept as written, prefix included.
        EXPECT_EQ(e.faultCode, QStringLiteral("s:Client"));
        EXPECT_EQ(e.faultString, QStringLiteral("Pedido inválido"));
        // The detail is a piece of XML that can be parsed by itself. It starts at Erro, without
        // the surrounding detail element, and has to keep the namespace declaration, or the
        // comparison with urn:x would fail.
        const auto detail = elements(e.faultDetail.toUtf8());
        ASSERT_EQ(detail.size(), 2u) << e.faultDetail.toStdString();
        EXPECT_EQ(detail[0].ns, QStringLiteral("urn:x"));
        EXPECT_EQ(detail[1].path, QStringLiteral("Erro/Codigo"));
        EXPECT_EQ(detail[1].text, QStringLiteral("12"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("Pedido inválido")));
    }
    EXPECT_EQ(r, nullptr);
}

TEST_F(XmlTest, MalformedAnswersAreRefusedAndLeaveTheResultAlone)
{
    // Novo is an element the table does not know, and a shallow one is skipped without complaint.
    // Seventy levels of it are refused even though nobody wants the content.
    QByteArray deep;
    for (int i = 0; i < 70; ++i) deep += "<a:Novo>";
    for (int i = 0; i < 70; ++i) deep += "</a:Novo>";
    // In several cases a valid Status comes before the error, so a partly filled object exists
    // when the answer is refused. Cutting off 5 bytes breaks only the closing Envelope tag, after
    // the whole result has been read. A known member name in a foreign namespace is an error,
    // unlike the unknown Novo in the right one.
    const std::pair<const char*, QByteArray> cases[] = {
        {"not XML", "service unavailable"},
        {"empty", ""},
        {"truncated", enviarResponse("<a:Status>true</a:Status>").chopped(5)},
        {"document type",
         "<!DOCTYPE s:Envelope [<!ENTITY x \"y\">]>" + enviarResponse("<a:DataRetorno>&x;</a:DataRetorno>")},
        {"not an envelope", "<html><body>oops</body></html>"},
        {"no body", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"/>"},
        {"wrong wrapper", envelope("<NadaResponse xmlns=\"http://tempuri.org/\"><NadaResult/></NadaResponse>")},
        {"wrapper in another namespace", envelope("<EnviarResponse xmlns=\"urn:y\"><EnviarResult/></EnviarResponse>")},
        {"no result", envelope("<EnviarResponse xmlns=\"http://tempuri.org/\"/>")},
        {"bad int", enviarResponse("<a:Status>true</a:Status><a:CodigoMensagem>12x</a:CodigoMensagem>")},
        {"bad boolean", enviarResponse("<a:Status>yes</a:Status>")},
        {"member in another namespace", enviarResponse("<CodigoMensagem xmlns=\"urn:z\">1</CodigoMensagem>")},
        {"too deep", enviarResponse("<a:Status>true</a:Status>" + deep)},
    };
    for (const auto& [what, xml] : cases) {
        // A stack object serves as a marker: after the refusal r must still point at it, which
        // shows that the pointer was neither cleared nor replaced.
        RetornoOfboolean2 sentinel;
        RetornoOfboolean2* r = &sentinel;
        try {
            soap::readResponse(xml, IAmostra::info, 0, &r);
            ADD_FAILURE() << what << ": accepted";
        } catch (const soap::Error& e) {
            EXPECT_EQ(e.kind(), soap::Error::Malformed) << what << ": " << e.what();
        }
        EXPECT_EQ(r, &sentinel) << what;
    }
}

TEST_F(XmlTest, BadMemberTextIsNamedInTheError)
{
    // One bad text for each of several kinds. The Sequencia value has 20 digits and is beyond 64
    // bits, while Fator and Peso differ in their rules: 1e3 is wrong for a decimal because
    // decimals have no exponent. In the last case a good item has already been read before the bad
    // one.
    const std::pair<QByteArray, const char*> cases[] = {
        {"<Numero>1.5</Numero>", "1.5"},
        {"<Sequencia>99999999999999999999</Sequencia>", "99999999999999999999"},
        {"<Fator>abc</Fator>", "abc"},
        {"<Cor>Roxo</Cor>", "Roxo"},
        {"<Peso>1e3</Peso>", "1e3"},
        {"<Data>2026-13-01T00:00:00</Data>", "2026-13-01T00:00:00"},
        {"<Anexo>***</Anexo>", "***"},
        {"<Itens><Item><Nome>a</Nome></Item><Item><Codigo>x</Codigo></Item></Itens>", "x"},
    };
    for (const auto& [member, text] : cases) {
        // Objects read before the bad text are freed with the rest (LeakSanitizer watches).
        const QByteArray xml = "<Pedido xmlns=\"http://schemas.datacontract.org/2004/07/Fixture.Dados\"><Item><Codigo>1"
                               "</Codigo><Peso>2</Peso></Item>" +
                               member + "</Pedido>";
        try {
            // If the text is wrongly accepted, the object is deleted at once, so a failure here
            // does not also show up as a leak. When fromXml throws, there is no object to delete.
            delete soap::fromXml(xml, Pedido2::staticInfo);
            ADD_FAILURE() << text << ": accepted";
        } catch (const soap::Error& e) {
            EXPECT_EQ(e.kind(), soap::Error::Malformed);
            EXPECT_TRUE(e.message().contains(QLatin1String(text))) << e.what();
        }
    }
}

// ---- Var and out parameters

namespace {

// Positions in the declaration order of the fixture's interfaces. A method inserted ahead of one
// of these shifts its number.
constexpr int kBaixarNota = 3, kAjustar = 4; // IAmostra
constexpr int kTrocar = 3;                   // IAmostraRpc
constexpr int kGetConsultar = 0, kRegistrar = 1; // IAmostraGet

const QString kPagamento = QStringLiteral("http://pagamento.invalid/");

// Declares xsd and xsi for the typed parts. Unlike the head used in ReadsRpcAnswers it has no XML
// declaration, so the text is UTF-8.
QByteArray rpcEnvelope(const QByteArray& body)
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

QByteArray trocarResponse(const QByteArray& parts)
{
    return rpcEnvelope("<ns1:TrocarResponse xmlns:ns1=\"urn:Amostra-IAmostraRpc\">" + parts + "</ns1:TrocarResponse>");
}

// The default namespace is the service's, so a part without a prefix counts as qualified; a part
// that must be unqualified has to carry xmlns="". The result comes along by itself, with Status
// true.
QByteArray ajustarResponse(const QByteArray& parts)
{
    return envelope("<AjustarResponse xmlns=\"http://tempuri.org/\" "
                    "xmlns:a=\"http://schemas.datacontract.org/2004/07/Fixture.Dados\" "
                    "xmlns:r=\"http://schemas.datacontract.org/2004/07/SGT.WebService\">"
                    "<AjustarResult><r:Status>true</r:Status></AjustarResult>" +
                    parts + "</AjustarResponse>");
}

// The caller owns the pair until it goes into an array that is handed on.
fieldTO* newField(const QString& key, const QString& value)
{
    auto* f = new fieldTO;
    f->setkey(key);
    f->setvalue(value);
    return f;
}

} // namespace

TEST_F(XmlTest, OutParametersAreNotSent)
{
    QString nome = QStringLiteral("n");
    QVariant dados(3);
    std::int32_t total = 1;
    // total has its place in the array although it is not sent, because the entries are matched to
    // the parameters by position.
    const void* rpcArgs[] = {&nome, &dados, &total};
    const auto rpc = requestElements(soap::buildRequest(IAmostraRpc::info, kTrocar, rpcArgs));
    EXPECT_EQ(find(rpc, QStringLiteral("Envelope/Body/Trocar/dados"))->text, QStringLiteral("3"));
    EXPECT_TRUE(find(rpc, QStringLiteral("Envelope/Body/Trocar/nome")));
    EXPECT_FALSE(find(rpc, QStringLiteral("Envelope/Body/Trocar/total")));

    std::unique_ptr<Item2> item(newItem(1, QStringLiteral("um")));
    Item2* itemArg = item.get();
    ArrayOfItem itens;
    QString nota = QStringLiteral("not sent");
    std::int32_t n = 2;
    const void* docArgs[] = {&itemArg, &itens, &nota, &n};
    const auto doc = requestElements(soap::buildRequest(IAmostra::info, kAjustar, docArgs));
    // itens is an empty array, yet its element is still sent: an argument has no flag that could
    // mark it as unset.
    for (const char* sent : {"item", "itens", "n"})
        EXPECT_TRUE(find(doc, QStringLiteral("Envelope/Body/Ajustar/") + QLatin1String(sent))) << sent;
    EXPECT_FALSE(find(doc, QStringLiteral("Envelope/Body/Ajustar/nota")));
}

TEST_F(XmlTest, RpcAnswerGivesBackVarAndOutParameters)
{
    const QByteArray ret = "<return xsi:type=\"xsd:string\">ok</return>";
    const QByteArray dados = "<dados xsi:type=\"xsd:int\">7</dados>";
    const QByteArray total = "<total xsi:type=\"xsd:int\">5</total>";
    struct Case {
        const char* what;
        QByteArray parts;
        int total; // -1: left as the caller had it
    };
    // Neither the place nor the name "return" marks the result; it has to be told apart from dados
    // and total by their names. A missing out parameter is not an error and leaves the caller's
    // value at -1.
    const Case cases[] = {
        {"result first", ret + dados + total, 5},
        {"result last", dados + total + ret, 5},
        {"result under another name, between them", dados + "<Resultado xsi:type=\"xsd:string\">ok</Resultado>" + total,
         5},
        {"out parameter missing", ret + dados, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString nome;
        QVariant dadosVar(QStringLiteral("before"));
        std::int32_t totalVar = -1;
        // The runtime writes the answers back through these addresses in spite of the const void*
        // type, so the variables themselves must not be const.
        const void* args[] = {&nome, &dadosVar, &totalVar};
        QVariant result;
        soap::readResponse(trocarResponse(c.parts), IAmostraRpc::info, kTrocar, &result, args);
        EXPECT_EQ(result, QVariant(QStringLiteral("ok")));
        // The variable held a string and now holds an int, because the xsi:type of the answer
        // decides the type.
        EXPECT_EQ(dadosVar, QVariant(7));
        EXPECT_EQ(totalVar, c.total);

        // Without the arguments the result is the same child, and nothing else is read.
        QVariant alone;
        soap::readResponse(trocarResponse(c.parts), IAmostraRpc::info, kTrocar, &alone);
        EXPECT_EQ(alone, QVariant(QStringLiteral("ok")));
    }
}

TEST_F(XmlTest, DocumentAnswerGivesBackVarAndOutParameters)
{
    // What the variables hold going in is replaced and freed (LeakSanitizer watches).
    Item2* item = newItem(1, QStringLiteral("velho"));
    ArrayOfItem itens = make<ArrayOfItem>({newItem(2, QStringLiteral("velho")), nullptr});
    QString nota = QStringLiteral("antes");
    std::int32_t n = 3;
    // For item this is the address of the pointer, which lets the runtime put a different object
    // in its place.
    const void* args[] = {&item, &itens, &nota, &n};
    RetornoOfboolean2* result = nullptr;
    soap::readResponse(ajustarResponse("<item><a:Codigo>8</a:Codigo></item>"
                                       "<itens><a:Item><a:Codigo>1</a:Codigo></a:Item><a:Item i:nil=\"true\" "
                                       "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"/></itens>"
                                       "<nota xmlns=\"\">nova</nota>"),
                       IAmostra::info, kAjustar, &result, args);
    std::unique_ptr<RetornoOfboolean2> owned(result);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->Status());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Codigo(), 8);
    // The old item had a Nome, and the answer gave none. That it is unset now shows that a new
    // object was put in and the old one was not filled over.
    EXPECT_FALSE(item->Nome_Specified());
    ASSERT_EQ(itens.size(), 2u);
    EXPECT_EQ(itens[0]->Codigo(), 1);
    EXPECT_EQ(itens[1], nullptr);
    EXPECT_EQ(nota, QStringLiteral("nova"));
    EXPECT_EQ(n, 3); // not in the answer

    // Namespaces decide: n is qualified (no entry), nota unqualified (its entry says so); a
    // nota in the interface's namespace is not the parameter.
    soap::readResponse(ajustarResponse("<nota>qualificada</nota><n>9</n>"), IAmostra::info, kAjustar, &result, args);
    // The second call overwrote result without freeing the first object, which owned still held.
    // reset() deletes that one and takes over the new one.
    owned.reset(result);
    EXPECT_EQ(nota, QStringLiteral("nova"));
    EXPECT_EQ(n, 9);
    EXPECT_EQ(item->Codigo(), 8);

    // A refused answer writes nothing back.
    Item2* before = item;
    // The item in this answer is good and comes before the bad n. The values must therefore be
    // held back until the whole answer has been read, and dropped if it fails.
    EXPECT_THROW(soap::readResponse(ajustarResponse("<item><a:Codigo>2</a:Codigo></item><n>x</n>"), IAmostra::info,
                                    kAjustar, &result, args),
                 soap::Error);
    // Compares the pointers and not the contents, so a replacement by an equal object would be
    // noticed too.
    EXPECT_EQ(item, before);
    EXPECT_EQ(n, 9);

    // What the runtime put into the variables belongs to the caller. The vector does not delete
    // its items, hence freeArray.
    delete item;
    soap::freeArray(itens);
}

// ---- Repeated members and the transactional service

TEST_F(XmlTest, UnboundedMemberRepeatsWithoutAWrapper)
{
    requestTO req;
    req.setcontext(QStringLiteral("c"));
    // The null between the two pairs must come out as a nil element, so that the second pair keeps
    // its place when the message is read back. The request owns all the items from here on.
    req.setfields(make<responseTO>({newField(QStringLiteral("a"), QStringLiteral("1")), nullptr,
                                    newField(QStringLiteral("b"), QStringLiteral("2"))}));
    const QByteArray xml = soap::toXml(req, QStringLiteral("arg0"), QString());
    const auto els = elements(xml);
    QStringList shape;
    for (const El& e : els) {
        EXPECT_EQ(e.ns, QString()) << e.path.toStdString();
        // Turns each element into a short word: section() cuts off the root name, so
        // "arg0/fields/key" with text a becomes "fields/key=a". The root itself becomes an empty
        // word, which is why the expected text starts with a space.
        shape << e.path.section(u'/', 1) + (e.nil ? QStringLiteral("(nil)") : QString()) +
                     (e.text.isEmpty() ? QString() : u'=' + e.text);
    }
    EXPECT_EQ(shape.join(u' '),
              QStringLiteral(" context=c fields fields/key=a fields/value=1 fields(nil) "
                             "fields fields/key=b fields/value=2"))
        << xml.toStdString();

    std::unique_ptr<soap::TRemotable> back(soap::fromXml(xml, requestTO::staticInfo));
    QString why;
    EXPECT_TRUE(soap::sameContent(req, *back, &why)) << why.toStdString() << "\n" << xml.toStdString();

    // Items are gathered wherever they stand; no item leaves the member unset.
    std::unique_ptr<soap::TRemotable> scattered(soap::fromXml(
        "<arg0><fields><key>a</key></fields><context>c</context><fields><key>b</key></fields></arg0>",
        requestTO::staticInfo));
    const auto& r = static_cast<const requestTO&>(*scattered);
    ASSERT_EQ(r.fields().size(), 2u);
    EXPECT_EQ(r.fields()[1]->key(), QStringLiteral("b"));
    EXPECT_EQ(r.context(), QStringLiteral("c"));
    std::unique_ptr<soap::TRemotable> none(soap::fromXml("<arg0><context>c</context></arg0>", requestTO::staticInfo));
    EXPECT_FALSE(static_cast<const requestTO&>(*none).fields_Specified());
}

TEST_F(XmlTest, TransactionalRequestAndAnswer)
{
    requestTO req;
    req.setcontext(QStringLiteral("c"));
    req.setfields(make<responseTO>({newField(QStringLiteral("a"), QStringLiteral("1")),
                                    newField(QStringLiteral("b"), QStringLiteral("2"))}));
    // The request lives on the stack and is only read while the message is built, so it goes on
    // owning its fields.
    requestTO* arg0 = &req;
    const void* args[] = {&arg0};
    const soap::Request request = soap::buildRequest(IAmostraTransacional::info, 0, args);
    EXPECT_EQ(request.soapAction, QString());
    EXPECT_EQ(request.contentType, QByteArray("text/xml; charset=utf-8"));
    const auto els = requestElements(request);
    const QString op = QStringLiteral("Envelope/Body/execute");
    ASSERT_TRUE(find(els, op)) << request.body.toStdString();
    EXPECT_EQ(find(els, op)->ns, kPagamento);
    EXPECT_EQ(find(els, op + QStringLiteral("/arg0"))->ns, QString());
    EXPECT_EQ(find(els, op + QStringLiteral("/arg0/context"))->text, QStringLiteral("c"));
    const auto fields = all(els, op + QStringLiteral("/arg0/fields"));
    // Two elements directly under arg0, one for each pair, with no element around them.
    ASSERT_EQ(fields.size(), 2u) << request.body.toStdString();
    EXPECT_EQ(fields[1]->ns, QString());
    EXPECT_EQ(find(els, op + QStringLiteral("/arg0/fields/key"))->ns, QString());

    // The result is the unqualified <return>, its items named by the entry's ArrayItemName and
    // unqualified like it.
    const QByteArray answer = envelope("<ns2:executeResponse xmlns:ns2=\"http://pagamento.invalid/\"><return>"
                                       "<fields><key>a</key><value>1</value></fields>"
                                       "<fields><key>b</key></fields></return></ns2:executeResponse>");
    // An array result is filled in place and not returned as a new object, so the address of the
    // vector itself is passed.
    responseTO result;
    soap::readResponse(answer, IAmostraTransacional::info, 0, &result);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0]->value(), QStringLiteral("1"));
    EXPECT_EQ(result[1]->key(), QStringLiteral("b"));
    EXPECT_FALSE(result[1]->value_Specified());
    // The checks below expect the same variable to be empty after refused answers that leave it
    // alone, so freeArray has to clear the vector as well as delete the items.
    soap::freeArray(result);

    // Each answer puts the service's namespace on one name that must have none: first the result
    // element, then an item inside it. The prefix ns2 is declared by the wrapper added in the
    // loop.
    for (const QByteArray& qualified :
         {QByteArray("<ns2:return><fields><key>a</key></fields></ns2:return>"),
          QByteArray("<return><ns2:fields><key>a</key></ns2:fields></return>")}) {
        EXPECT_THROW(soap::readResponse(envelope("<ns2:executeResponse xmlns:ns2=\"http://pagamento.invalid/\">" +
                                                 qualified + "</ns2:executeResponse>"),
                                        IAmostraTransacional::info, 0, &result),
                     soap::Error)
            << qualified.toStdString();
        EXPECT_TRUE(result.empty());
    }
}

// ---- Named strings, and an RPC interface without an action

TEST_F(XmlTest, NamedStringsTravelAsText)
{
    // The text looks like markup and must be escaped on the way out; otherwise the reader would
    // see an element x, and text would no longer equal chave.
    QString chave = QStringLiteral("3526 <x>");
    const void* args[] = {&chave};
    const auto doc = requestElements(soap::buildRequest(IAmostra::info, kBaixarNota, args));
    ASSERT_TRUE(find(doc, QStringLiteral("Envelope/Body/BaixarNota/chave")));
    EXPECT_EQ(find(doc, QStringLiteral("Envelope/Body/BaixarNota/chave"))->text, chave);

    QString nota;
    // The document inside the result is escaped, so it is text to the XML reader and must arrive
    // as one string with its angle brackets restored.
    soap::readResponse(envelope("<BaixarNotaResponse xmlns=\"http://tempuri.org/\"><BaixarNotaResult>"
                                "&lt;nfeProc versao=\"4.00\"/&gt;</BaixarNotaResult></BaixarNotaResponse>"),
                       IAmostra::info, kBaixarNota, &nota);
    EXPECT_EQ(nota, QStringLiteral("<nfeProc versao=\"4.00\"/>"));

    QString login = QStringLiteral("operador");
    const void* getArgs[] = {&login};
    const auto rpc = requestElements(soap::buildRequest(IAmostraGet::info, kGetConsultar, getArgs));
    EXPECT_EQ(find(rpc, QStringLiteral("Envelope/Body/Consultar/Login"))->xsiType, QStringLiteral("xsd:string"));
    // nota still holds the text of the first answer, so the comparison below also shows that it is
    // replaced and not added to.
    soap::readResponse(rpcEnvelope("<ns1:ConsultarResponse xmlns:ns1=\"http://servico.invalid/amostra/Service.asmx\">"
                                   "<return xsi:type=\"xsd:string\">texto</return></ns1:ConsultarResponse>"),
                       IAmostraGet::info, kGetConsultar, &nota);
    EXPECT_EQ(nota, QStringLiteral("texto"));
}

TEST_F(XmlTest, RpcInterfaceWithoutActionBuildsAnRpcEnvelope)
{
    QString login = QStringLiteral("operador"), texto = QStringLiteral("olá");
    const void* args[] = {&login, &texto};
    // The action is empty, yet the envelope must have the RPC shape: the style comes from how the
    // interface is registered and cannot be read off the action.
    const soap::Request req = soap::buildRequest(IAmostraGet::info, kRegistrar, args);
    EXPECT_TRUE(req.soapAction.isEmpty());
    EXPECT_EQ(req.contentType, QByteArray("text/xml; charset=utf-8"));
    const auto els = requestElements(req);
    const El* body = find(els, QStringLiteral("Envelope/Body"));
    ASSERT_TRUE(body) << req.body.toStdString();
    EXPECT_EQ(body->attributes.value(QLatin1String(soap::kEnvelopeNs), QLatin1String("encodingStyle")).toString(),
              QLatin1String(soap::kEncodingNs));
    const QString op = QStringLiteral("Envelope/Body/Registrar");
    // The wrapper carries the service's namespace, while the parts inside it, checked in the loop,
    // carry none and are typed by xsi:type.
    EXPECT_EQ(find(els, op)->ns, QStringLiteral("http://servico.invalid/amostra/Service.asmx"));
    for (const char* part : {"Login", "Texto"}) {
        const El* e = find(els, op + u'/' + QLatin1String(part));
        ASSERT_TRUE(e) << part;
        EXPECT_EQ(e->ns, QString()) << part;
        EXPECT_EQ(e->xsiType, QStringLiteral("xsd:string")) << part;
    }

    // An operation without a result takes an empty wrapper, and any parts it carries are ignored.
    for (const QByteArray& parts : {QByteArray(), QByteArray("<return xsi:type=\"xsd:string\">x</return>")})
        EXPECT_NO_THROW(soap::readResponse(
            rpcEnvelope("<ns1:RegistrarResponse xmlns:ns1=\"http://servico.invalid/amostra/Service.asmx\">" + parts +
                        "</ns1:RegistrarResponse>"),
            IAmostraGet::info, kRegistrar, nullptr));
}
