/* 64-byte-aligned allocation shared by the kernel library, the inference
 * engine and the fast image library. */
#ifndef MVR_MEMORY_H
#define MVR_MEMORY_H

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stores a block of n bytes rounded up to a multiple of 64, aligned to 64, in
 * *out. n = 0 stores null and succeeds. Returns false when the platform
 * refuses the block (or out is null); *out is then not to be used. */
bool uniARMMalloc(void** out, size_t n);

/* Releases a block of uniARMMalloc; null is accepted. Always returns 1. */
int uniARMFree(void* block);

#ifdef __cplusplus
}
#endif

#endif
