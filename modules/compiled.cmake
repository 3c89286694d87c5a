# Writes the source file OUTPUT, which joins the C that wasm2c made of the module NAME (its header HEADER) to
# platform/wasm/compiled.h: the module's imports, each of which calls the host function bound to it, and the function
# ACCESSOR, which describes the module. Only 32- and 64-bit integers may cross, and only exports without parameters can
# be called.
cmake_policy(VERSION 3.25)
file(READ ${HEADER} header)
# Neither is needed, and both would split CMake's lists.
string(REPLACE ";" "" header "${header}")
string(REPLACE "[" "" header "${header}")
string(REPLACE "]" "" header "${header}")
string(REPLACE "\n" ";" lines "${header}")

set(instance Z_${NAME}_instance_t)
set(hosts "")
set(imports "")
set(import_table "")
set(exports "")
set(export_names "")
set(memory "")
set(kind "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^/\\* import: '([^']*)' '([^']*)' \\*/$")
    set(kind import)
    set(space ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
  elseif(line MATCHES "^/\\* export: '([^']*)' \\*/$")
    set(kind export)
    set(name ${CMAKE_MATCH_1})
  elseif(line MATCHES "^void Z_${NAME}_instantiate\\(${instance}\\*(.*)\\)$")
    string(REGEX MATCHALL "struct [A-Za-z0-9_]+" hosts "${CMAKE_MATCH_1}")
    list(TRANSFORM hosts REPLACE "^struct " "")
  elseif(kind STREQUAL "import")
    set(kind "")
    if(NOT line MATCHES "^(void|u32|u64) ([A-Za-z0-9_]+)\\(struct ([A-Za-z0-9_]+)\\*(.*)\\)$")
      message(FATAL_ERROR "${NAME}: ${space}.${name} has types that the host cannot give: ${line}")
    endif()
    set(result ${CMAKE_MATCH_1})
    set(function ${CMAKE_MATCH_2})
    set(host ${CMAKE_MATCH_3})
    string(REPLACE "," ";" types "${CMAKE_MATCH_4}")
    list(FILTER types EXCLUDE REGEX "^ *$")
    set(parameters "")
    set(arguments "")
    set(signature "")
    set(index 0)
    foreach(type IN LISTS types)
      string(STRIP "${type}" type)
      if(type STREQUAL "u32")
        string(APPEND signature i)
      elseif(type STREQUAL "u64")
        string(APPEND signature I)
      else()
        message(FATAL_ERROR "${NAME}: ${space}.${name} takes a ${type}")
      endif()
      string(APPEND parameters ", ${type} a${index}")
      list(APPEND arguments a${index})
      math(EXPR index "${index} + 1")
    endforeach()
    string(APPEND signature :)
    if(result STREQUAL "u32")
      string(APPEND signature i)
    elseif(result STREQUAL "u64")
      string(APPEND signature I)
    endif()
    list(JOIN arguments ", " arguments)
    set(call "compiled::RunImport(*host->Caller, ${count}, {${arguments}})")
    if(NOT arguments)
      set(call "compiled::RunImport(*host->Caller, ${count}, {})")
    endif()
    if(result STREQUAL "void")
      set(body "${call}")
    else()
      set(body "return static_cast<${result}>(${call})")
    endif()
    string(APPEND imports "\n${result} ${function}(struct ${host}* host${parameters}) {\n  ${body};\n}\n")
    string(APPEND import_table "    compiled::ImportType{\"${space}\", \"${name}\", \"${signature}\"},\n")
    math(EXPR count "${count} + 1")
  elseif(kind STREQUAL "export")
    set(kind "")
    if(line MATCHES "^wasm_rt_memory_t\\* ([A-Za-z0-9_]+)\\(${instance}\\* instance\\)$" AND name STREQUAL "memory")
      set(memory ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(void|u32|u64|s32|s64|f32|f64) ([A-Za-z0-9_]+)\\(${instance}\\*\\)$")
      list(LENGTH export_names index)
      string(APPEND exports "    case ${index}: ${CMAKE_MATCH_2}(&self.Module); break;\n")
      list(APPEND export_names "\"${name}\"")
    endif()
  endif()
endforeach()
if(NOT memory)
  message(FATAL_ERROR "${NAME} exports no memory")
endif()

set(host_structs "")
set(host_members "")
set(host_bindings "")
set(host_arguments "")
foreach(host IN LISTS hosts)
  string(APPEND host_structs "struct ${host} {\n  compiled::Caller* Caller;\n};\n")
  string(APPEND host_members "  ${host} ${host}_{};\n")
  string(APPEND host_bindings "  instance->${host}_.Caller = caller;\n")
  string(APPEND host_arguments ", &self.${host}_")
endforeach()
list(LENGTH export_names export_count)
list(JOIN export_names ", " export_names)

file(WRITE ${OUTPUT} "// Made by modules/compiled.cmake from wasm2c's header of ${NAME}.
#include \"${NAME}.h\"

#include <array>

#include \"platform/wasm/compiled.h\"

namespace compiled = qx::wasm::compiled;

${host_structs}${imports}
namespace {

struct Instance {
  ${instance} Module{};
${host_members}};

constexpr std::array<compiled::ImportType, ${count}> kImports{
${import_table}};

constexpr std::array<std::string_view, ${export_count}> kExports{${export_names}};

void* make([[maybe_unused]] compiled::Caller* caller) {
  auto* instance = new Instance;
${host_bindings}  return instance;
}

void instantiate(void* instance) {
  Instance& self = *static_cast<Instance*>(instance);
  Z_${NAME}_instantiate(&self.Module${host_arguments});
}

void call(void* instance, size_t exported) {
  [[maybe_unused]] Instance& self = *static_cast<Instance*>(instance);
  switch (exported) {
${exports}  }
}

std::span<char> memory(void* instance) {
  wasm_rt_memory_t* exported = ${memory}(&static_cast<Instance*>(instance)->Module);
  return {reinterpret_cast<char*>(exported->data), exported->size};
}

void destroy(void* instance) {
  Instance* self = static_cast<Instance*>(instance);
  Z_${NAME}_free(&self->Module);
  delete self;
}

}  // namespace

namespace qx::modules {
const compiled::Program& ${ACCESSOR}();
}

const compiled::Program& qx::modules::${ACCESSOR}() {
  static const compiled::Program program{\"${NAME}\", kImports, kExports, Z_${NAME}_init_module, make, instantiate,
                                         call, memory, destroy};
  return program;
}
")
