set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -D_FORTIFY_SOURCE=2 -ffunction-sections -fdata-sections")
# The only C is wasm2c's output and its runtime.
set(CMAKE_C_STANDARD 11)
set(CMAKE_C_FLAGS_RELEASE "-O2 -ffunction-sections -fdata-sections")

# Designated initialisers leave members out on purpose. g++ 12 reports overlaps and uninitialised reads inside
# std::string and std::optional that are not there.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers -fPIE -fstack-protector-strong
                    "$<$<CXX_COMPILER_ID:GNU>:-Wno-restrict;-Wno-maybe-uninitialized>")
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  string(APPEND CMAKE_CXX_FLAGS_RELEASE " -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow")
endif()

# Every shared library costs start-up time, and libstdc++ alone a millisecond.
add_link_options(-pie -static-libstdc++ -static-libgcc LINKER:-z,relro,-z,now,--as-needed,--gc-sections)
# Packed, the relocations are a few pages to read at each start in place of a hundred.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE -Wl,-z,pack-relative-relocs)

# The standard headers take longer to compile than most of our files do.
function(qx_precompile target)
  if(target STREQUAL qx_base)
    target_precompile_headers(qx_base PRIVATE ${PROJECT_SOURCE_DIR}/cmake/precompiled.h)
  elseif(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM qx_base)
  endif()
endfunction()

# The functions that a read runs lie scattered through 10 MB of text, of which the kernel maps 64 KiB at a fault: a warm
# read took 75 faults of text, and with them placed together takes about 20. cmake/hot_functions.txt names them, one
# symbol a line, as scripts/hot-functions finds them; a name that is no longer there matches nothing, and its function
# stays where the linker puts it. GNU ld reads no list of symbols, so its own script for this link, as it prints it, is
# given back to it with their sections placed first among the rest of the text. Where it prints none, the link stays
# as it was.
function(qx_place_hot_functions target)
  if(QX_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL GNU)
    return()
  endif()
  set(list ${PROJECT_SOURCE_DIR}/cmake/hot_functions.txt)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  set(probe ${PROJECT_BINARY_DIR}/hot_functions_probe)
  file(WRITE ${probe}.cpp "int main() {}\n")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${probe}.cpp -o ${probe} -pie -Wl,-z,relro,-z,now
                          -Wl,-z,pack-relative-relocs -Wl,--verbose
                  OUTPUT_VARIABLE printed ERROR_QUIET RESULT_VARIABLE failed)
  file(REMOVE ${probe} ${probe}.cpp)
  set(rule "    *(.text.hot .text.hot.*)\n")
  string(REPEAT "=" 50 rule_line)
  string(FIND "${printed}" "${rule_line}\n" start)
  string(FIND "${printed}" "\n${rule_line}" end REVERSE)
  string(FIND "${printed}" "${rule}" at)
  if(failed OR start LESS 0 OR end LESS start OR at LESS start)
    message(WARNING "the linker prints no script of its own: the functions of a read stay where it puts them")
    return()
  endif()
  math(EXPR start "${start} + 51")
  math(EXPR length "${end} - ${start} + 1")
  string(SUBSTRING "${printed}" ${start} ${length} script)
  file(STRINGS ${list} names REGEX "^[A-Za-z_.][A-Za-z0-9_.]*$")
  set(placed "")
  foreach(name IN LISTS names)
    string(APPEND placed "    *(.text.${name})\n")
  endforeach()
  string(REPLACE "${rule}" "${placed}${rule}" script "${script}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/hot_functions.ld CONTENT "${script}" @ONLY)
  target_link_options(${target} PRIVATE LINKER:-T,${PROJECT_BINARY_DIR}/hot_functions.ld)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_BINARY_DIR}/hot_functions.ld)
endfunction()
