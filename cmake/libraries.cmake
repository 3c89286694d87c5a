find_package(Threads REQUIRED)

# OpenSSL stays a shared library, for its security updates, and is loaded on first use.
# The small libraries are static, for a quick start.
find_package(OpenSSL 3 REQUIRED)
find_library(UTF8PROC libutf8proc.a REQUIRED)
find_library(RE2 libre2.a REQUIRED)
find_library(SODIUM libsodium.a REQUIRED)
find_library(YAML_CPP libyaml-cpp.a REQUIRED)
find_library(EXPAT libexpat.a REQUIRED)
find_library(WABT libwabt.a REQUIRED)
# wabt's translator to C and the source of its runtime, for the modules that run as compiled code.
find_program(WASM2C wasm2c REQUIRED)
find_path(WASM_RT_IMPL_DIR wasm-rt-impl.c PATHS /usr/src/wasm2c REQUIRED NO_DEFAULT_PATH)
find_library(ZLIB libz.a REQUIRED)
