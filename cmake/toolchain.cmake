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
