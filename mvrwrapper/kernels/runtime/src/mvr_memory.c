#include "mvr_memory.h"

#include <stdint.h>
#include <stdlib.h>

bool uniARMMalloc(void** out, size_t n) {
  if (out == NULL) return false;
  if (n == 0) {
    *out = NULL;
    return true;
  }
  /* Rounding up must not wrap around for sizes close to SIZE_MAX. */
  if (n > SIZE_MAX - 63) return false;
  size_t m = (n % 64 == 0) ? n : n - (n % 64) + 64;
  void* block = NULL;
  if (posix_memalign(&block, 64, m) != 0 || block == NULL) return false;
  *out = block;
  return true;
}

int uniARMFree(void* block) {
  free(block);
  return 1;
}
