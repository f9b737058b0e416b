# Generates a binding's typed classes, tables and registration code from its description, and
# the XML Schema files its messages are checked against.
#   orbis_soap_bindings(<target> <out-subdir> <description>...)
# makes a static library <target> holding the generated code; the headers are reached as
# "<out-subdir>/<name>.h", the schemas are written to ${CMAKE_BINARY_DIR}/generated/schemas/<name>/.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(orbis_soap_bindings target subdir)
    set(gen_dir ${CMAKE_BINARY_DIR}/generated/${subdir})
    set(schema_dir ${CMAKE_BINARY_DIR}/generated/schemas)
    set(sources)
    foreach(desc ${ARGN})
        get_filename_component(base ${desc} NAME_WE)
        add_custom_command(
            OUTPUT ${gen_dir}/${base}.h ${gen_dir}/${base}.cpp ${schema_dir}/${base}/envelope.xsd
            COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/soapgen.py ${desc} ${gen_dir} ${schema_dir}
            DEPENDS ${desc} ${PROJECT_SOURCE_DIR}/tools/soapgen.py
            COMMENT "Generating the ${base} binding"
            VERBATIM)
        list(APPEND sources ${gen_dir}/${base}.cpp ${gen_dir}/${base}.h)
    endforeach()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC orbis_soap orbis_settings)
endfunction()
