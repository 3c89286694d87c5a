// Replacements for parts of the standard library. The interpreter runs a bulk instruction at the host's speed, where
// the library's own loops would take it a step for every few bytes.

#include <cstddef>

extern "C" {

void* memcpy(void* target, const void* source, size_t size) { return __builtin_memcpy(target, source, size); }
void* memmove(void* target, const void* source, size_t size) { return __builtin_memmove(target, source, size); }
void* memset(void* target, int byte, size_t size) { return __builtin_memset(target, byte, size); }

// The library's version prints its message first, which would tie every module to WASI's files.
[[noreturn]] void abort_message(const char*, ...) { __builtin_trap(); }

}  // extern "C"
