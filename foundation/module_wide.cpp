#include "foundation/module_wide.h"

#include <vector>

namespace foundation {

namespace {
// Built on first use: the registering objects of other files may run before this file's
// own static objects are initialised.
std::vector<void (*)(ModuleFactories&)>& hooks()
{
    static std::vector<void (*)(ModuleFactories&)> h;
    return h;
}
} // namespace

ModuleFactories& factories()
{
    static ModuleFactories f;
    return f;
}

RegistroNoModulo::RegistroNoModulo(void (*hook)(ModuleFactories&)) { hooks().push_back(hook); }

void executaRegistros()
{
    for (auto* hook : hooks()) hook(factories());
}

} // namespace foundation
