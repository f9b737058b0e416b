#pragma once
// The JSON object model's root (uJSON) and its boolean and null values, with the three
// module-wide constants (false, true, null) that live from load to unload.
//
// The model's boolean and null classes are called _Boolean and NULL elsewhere in the system.
// In C++ the first is a name reserved to the implementation and the second a macro, so here
// they are TZBoolean and TZNull.

#include <QString>

#include <memory>
#include <stdexcept>

// Raised by operations the model declares but does not carry out.
class NotImplmentedFeature : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TZAbstractObject {
public:
    TZAbstractObject() = default;
    TZAbstractObject(const TZAbstractObject&) = delete;
    TZAbstractObject& operator=(const TZAbstractObject&) = delete;
    virtual ~TZAbstractObject();

    virtual QString className() const;
    // The class name and the object's address ("TZAbstractObject <0x...>").
    virtual QString toString() const;
    // Raises NotImplmentedFeature ("Rotina Não Implementada").
    virtual std::unique_ptr<TZAbstractObject> clone() const;
    // The very same object; never the absence of one.
    virtual bool equals(const TZAbstractObject* other) const;
};

class TZBoolean : public TZAbstractObject {
public:
    explicit TZBoolean(bool value) : value_(value) {}
    bool boolValue() const { return value_; }

    QString className() const override;
    QString toString() const override; // "true" or "false"
    std::unique_ptr<TZAbstractObject> clone() const override;
    // Another boolean holding the same value.
    bool equals(const TZAbstractObject* other) const override;

private:
    bool value_;
};

class TZNull : public TZAbstractObject {
public:
    QString className() const override;
    QString toString() const override; // "null"
    std::unique_ptr<TZAbstractObject> clone() const override;
    // Any null, and the absence of an object (nullptr).
    bool equals(const TZAbstractObject* other) const override;
};

// The module-wide constants; null outside load..unload.
const TZBoolean* JSONFalse();
const TZBoolean* JSONTrue();
const TZNull* JSONNull();

namespace services {

// Load: creates the false, the true and the null constant, in that order; once per load.
void criaConstantesJSON();
// Unload: frees the three constants.
void liberaConstantesJSON();

} // namespace services
