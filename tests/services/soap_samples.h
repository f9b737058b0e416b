#pragma once
// Fills any data object of any binding with sample values through its static tables, so a
// check can run over every class and operation of a binding without writing each by hand.

#include "soap/remotable.h"
#include "soap/types.h"

#include <memory>
#include <vector>

namespace samples {

struct Fill {
    int depth = 2;      // nested objects below this depth are left unset
    int skipEvery = 0;  // leave every n-th property unset (0: set all), so absent members travel too
};

// Sets the object's properties to sample values (strings with accents and markup characters,
// non-zero numbers, the first value of an enumeration that has known values, two items per array).
void fill(soap::TRemotable& object, const Fill& how = {});

// A value of the parameter's kind for a call, owned by the holder; args() points at the values.
class Arguments {
public:
    Arguments(const soap::MethodInfo& method, const Fill& how = {});
    ~Arguments();
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    const void* const* args() const { return m_ptrs.empty() ? nullptr : m_ptrs.data(); }

private:
    struct Slot;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::vector<const void*> m_ptrs;
};

} // namespace samples
