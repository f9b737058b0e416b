#include "ujson.h"

namespace {
std::unique_ptr<TZBoolean> g_false;
std::unique_ptr<TZBoolean> g_true;
std::unique_ptr<TZNull> g_null;
} // namespace

TZAbstractObject::~TZAbstractObject() = default;

QString TZAbstractObject::className() const
{
    return QStringLiteral("TZAbstractObject");
}

QString TZAbstractObject::toString() const
{
    return QString::asprintf("%s <%p>", className().toUtf8().constData(), static_cast<const void*>(this));
}

std::unique_ptr<TZAbstractObject> TZAbstractObject::clone() const
{
    throw NotImplmentedFeature("Rotina Não Implementada");
}

bool TZAbstractObject::equals(const TZAbstractObject* other) const
{
    return other == this;
}

QString TZBoolean::className() const
{
    return QStringLiteral("TZBoolean");
}

QString TZBoolean::toString() const
{
    return value_ ? QStringLiteral("true") : QStringLiteral("false");
}

std::unique_ptr<TZAbstractObject> TZBoolean::clone() const
{
    return std::make_unique<TZBoolean>(value_);
}

bool TZBoolean::equals(const TZAbstractObject* other) const
{
    const auto* b = dynamic_cast<const TZBoolean*>(other);
    return b && b->value_ == value_;
}

QString TZNull::className() const
{
    return QStringLiteral("TZNull");
}

QString TZNull::toString() const
{
    return QStringLiteral("null");
}

std::unique_ptr<TZAbstractObject> TZNull::clone() const
{
    return std::make_unique<TZNull>();
}

bool TZNull::equals(const TZAbstractObject* other) const
{
    return !other || dynamic_cast<const TZNull*>(other);
}

const TZBoolean* JSONFalse()
{
    return g_false.get();
}

const TZBoolean* JSONTrue()
{
    return g_true.get();
}

const TZNull* JSONNull()
{
    return g_null.get();
}

namespace services {

void criaConstantesJSON()
{
    if (g_false) return;
    g_false = std::make_unique<TZBoolean>(false);
    g_true = std::make_unique<TZBoolean>(true);
    g_null = std::make_unique<TZNull>();
}

void liberaConstantesJSON()
{
    g_false.reset();
    g_true.reset();
    g_null.reset();
}

} // namespace services
