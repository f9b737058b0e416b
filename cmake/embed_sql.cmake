# Turns every <DIR>/*.sql into a named string the code can look up:
#   const char* db::<FUNCTION>(const char* name)   // name without ".sql"; nullptr if absent
# Run in script mode:
#   cmake -DDIR=<folder of the scripts> -DOUT=<generated .cpp> -DFUNCTION=<name> -P embed_sql.cmake
# The output is rewritten only when its text changes, so that a touched script that reads the
# same rebuilds nothing.
foreach(var DIR OUT FUNCTION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "embed_sql.cmake needs -D${var}=...")
    endif()
endforeach()
file(GLOB files ${DIR}/*.sql)
list(SORT files)
set(body "// Generated from ${DIR}/*.sql; do not edit.\n#include <cstring>\nnamespace db {\nnamespace {\nstruct EmbeddedScript { const char* name; const char* text; };\nconst EmbeddedScript kScripts[] = {\n")
foreach(f ${files})
    get_filename_component(n ${f} NAME_WE)
    file(READ ${f} content)
    string(FIND "${content}" ")__sql__" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${f} contains the raw-string delimiter )__sql__")
    endif()
    string(APPEND body "    {\"${n}\", R\"__sql__(${content})__sql__\"},\n")
endforeach()
string(APPEND body "    {nullptr, nullptr}};\n} // namespace\nconst char* ${FUNCTION}(const char* name) {\n    for (const EmbeddedScript* e = kScripts; e->name; ++e)\n        if (std::strcmp(e->name, name) == 0) return e->text;\n    return nullptr;\n}\n} // namespace db\n")
file(WRITE ${OUT}.tmp "${body}")
configure_file(${OUT}.tmp ${OUT} COPYONLY)
