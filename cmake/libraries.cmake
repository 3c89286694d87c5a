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
find_library(ZLIB libz.a REQUIRED)
