# Turns every database/postgres/*.sql into a named string the engine can look up:
#   const char* db::embeddedPgSql(const char* name)   // name without ".sql"; nullptr if absent
# Run in script mode with -DDIR=<folder of the scripts> -DOUT=<generated .cpp>.
file(GLOB files ${DIR}/*.sql)
list(SORT files)
set(body "// Generated from database/postgres/*.sql; do not edit.\n#include <cstring>\nnamespace db {\nnamespace {\nstruct EmbeddedPgSql { const char* name; const char* text; };\nconst EmbeddedPgSql kEmbeddedPg[] = {\n")
foreach(f ${files})
    get_filename_component(n ${f} NAME_WE)
    file(READ ${f} content)
    string(FIND "${content}" ")__pgsql__" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${f} contains the raw-string delimiter )__pgsql__")
    endif()
    string(APPEND body "    {\"${n}\", R\"__pgsql__(${content})__pgsql__\"},\n")
endforeach()
string(APPEND body "    {nullptr, nullptr}};\n} // namespace\nconst char* embeddedPgSql(const char* name) {\n    for (const EmbeddedPgSql* e = kEmbeddedPg; e->name; ++e)\n        if (std::strcmp(e->name, name) == 0) return e->text;\n    return nullptr;\n}\n} // namespace db\n")
file(WRITE ${OUT}.tmp "${body}")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
