# Turns every database/sqlite/*.sql into a named string the engine can look up:
#   const char* db::embeddedSql(const char* name)   // name without ".sql"; nullptr if absent
file(GLOB files ${DIR}/*.sql)
list(SORT files)
set(body "// Generated from database/sqlite/*.sql; do not edit.\n#include <cstring>\nnamespace db {\nstruct EmbeddedSql { const char* name; const char* text; };\nstatic const EmbeddedSql kEmbedded[] = {\n")
foreach(f ${files})
    get_filename_component(n ${f} NAME_WE)
    file(READ ${f} content)
    string(APPEND body "    {\"${n}\", R\"__sql__(${content})__sql__\"},\n")
endforeach()
string(APPEND body "    {nullptr, nullptr}};\nconst char* embeddedSql(const char* name) {\n    for (const EmbeddedSql* e = kEmbedded; e->name; ++e)\n        if (std::strcmp(e->name, name) == 0) return e->text;\n    return nullptr;\n}\n} // namespace db\n")
file(WRITE ${OUT}.tmp "${body}")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
