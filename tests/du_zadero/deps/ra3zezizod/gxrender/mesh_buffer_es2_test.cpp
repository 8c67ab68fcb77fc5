// Mesh buffers on a real ES 2.0 context (16-bit indices only).
#include "mesh_buffer_cases.h"

namespace {
const bool kUsesGLES2 = [] {
  dz_test::UseGLES2Context();
  return true;
}();
}  // namespace
