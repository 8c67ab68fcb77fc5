// 16-byte-aligned blocks for view buffers and temporaries. The offset back to
// the malloc block is kept in the byte before the returned address, so freeing
// needs no table and no size.
#include <cstdint>
#include <cstdlib>

#include "CImageRef.h"

namespace imgbase {

void* alignedMalloc(size_t n) {
  if (n > SIZE_MAX - 16) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(std::malloc(n + 16));
  if (block == nullptr) return nullptr;
  const size_t d = 16 - (reinterpret_cast<uintptr_t>(block) & 15u);  // 1..16
  unsigned char* r = block + d;
  r[-1] = static_cast<unsigned char>(d);
  return r;
}

void alignedFree(void* p) {
  if (p == nullptr) return;
  unsigned char* r = static_cast<unsigned char*>(p);
  std::free(r - r[-1]);
}

}  // namespace imgbase
