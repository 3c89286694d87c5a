// wasm2c's runtime, built from its source, with each allocation checked as everywhere in qx: a memory, table or list
// of types that cannot be had stops qx with "out of memory", where the runtime would go on with a null pointer.
#include <assert.h>
#include <math.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "wasm-rt-impl.h"

#if WASM_RT_MEMCHECK_SIGNAL_HANDLER
#error "compiled modules must check each access to their memory themselves"
#endif

_Noreturn void qx_panic_out_of_memory(void);  // base/result/error.cpp

static void* qx_checked(void* block, size_t count, size_t size) {
  if (block == NULL && count != 0 && size != 0) qx_panic_out_of_memory();
  return block;
}

static void* qx_malloc(size_t size) { return qx_checked(malloc(size), 1, size); }

static void* qx_calloc(size_t count, size_t size) { return qx_checked(calloc(count, size), count, size); }

// A memory's size is 32 bits, so growing one to 4 GiB asks for no bytes, which would free it and leave the module
// working in freed memory. Refused, the module is told that the memory cannot grow, as at its maximum.
static void* qx_realloc(void* block, size_t size) {
  if (size == 0) return NULL;
  return qx_checked(realloc(block, size), 1, size);
}

#define malloc qx_malloc
#define calloc qx_calloc
#define realloc qx_realloc
#include "wasm-rt-impl.c"
