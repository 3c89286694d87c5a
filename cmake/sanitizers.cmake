# Checked builds, made by scripts/sanitize and scripts/fuzz: clang, CMAKE_BUILD_TYPE=None and one of these.
#   address  AddressSanitizer, UndefinedBehaviorSanitizer and the standard library's assertions
#   thread   ThreadSanitizer
# They are not optimised: compiling takes far longer than testing, and the optimiser can remove a faulty access.
set(QX_SANITIZE "" CACHE STRING "Sanitizers to build with: address, thread or nothing")
if(NOT QX_SANITIZE)
  return()
endif()

if(QX_SANITIZE STREQUAL address)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  # What guides the fuzzers costs the tests little, so one build serves both.
  list(APPEND sanitizers -fsanitize=fuzzer-no-link)
elseif(QX_SANITIZE STREQUAL thread)
  set(sanitizers -fsanitize=thread)
else()
  message(FATAL_ERROR "QX_SANITIZE is address or thread, not ${QX_SANITIZE}")
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL Clang OR NOT CMAKE_C_COMPILER_ID STREQUAL Clang)
  message(FATAL_ERROR "QX_SANITIZE needs -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
endif()

add_compile_options(${sanitizers} -gline-tables-only)
add_link_options(${sanitizers} -fuse-ld=lld)

add_library(sanitizer_options OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_options.cpp)
target_compile_definitions(sanitizer_options PRIVATE QX_REPORTS="${PROJECT_BINARY_DIR}/reports")
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/reports)
link_libraries($<TARGET_OBJECTS:sanitizer_options>)
