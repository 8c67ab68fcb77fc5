// libFuzzer target: material packages read from memory.
#include <cstddef>
#include <cstdint>

#include "effect/material/material_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dovoradad::ar::MaterialMap out;
  dovoradad::ar::ReadMaterialPackage(nullptr, data, static_cast<int64_t>(size), out);
  return 0;
}
