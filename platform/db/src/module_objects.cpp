#include "db/module_objects.h"

#include "text_case.h"

#include <utility>

namespace db {

namespace {
ModuleObjects& registered()
{
    static ModuleObjects objects;
    return objects;
}
} // namespace

void registerModuleObjects(ModuleObjects objects) { registered() = std::move(objects); }

const ModuleObjects& moduleObjects() { return registered(); }

bool isModuleSchema(std::string_view name)
{
    for (const std::string& s : registered().schemas)
        if (text::iequals(s, name)) return true;
    return false;
}

} // namespace db
