// Arbitrary image sizes through the cube-map face check; whatever it
// accepts must be uploadable from images of exactly those sizes: every face
// of every planned level read from its image stays inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 32) return 0;
  int sizes[8][2];
  for (int i = 0; i < 8; ++i) {
    // 0..1023 wide, 0..4095 tall.
    sizes[i][0] = (data[4 * i] | data[4 * i + 1] << 8) & 1023;
    sizes[i][1] = (data[4 * i + 2] | data[4 * i + 3] << 8) & 4095;
  }
  const gxrender::CubeFaceCheck check = gxrender::CheckCubeFaces(sizes);
  if (!check.ok) return 0;
  // Only the image sizes matter: the faces are checked against them by
  // arithmetic, since allocating and copying images of up to 16 MB per input
  // was nearly all of the run time.
  size_t image_bytes[8];
  for (int i = 0; i < 8; ++i) image_bytes[i] = static_cast<size_t>(sizes[i][0]) * sizes[i][1] * 4;
  if (!check.strip) {
    const size_t face_bytes = static_cast<size_t>(sizes[0][0]) * sizes[0][0] * 4;
    for (int f = 0; f < 6; ++f)
      if (face_bytes > image_bytes[f]) std::abort();
    return 0;
  }
  for (const gxrender::CubeStripLevel& level : gxrender::PlanCubeStrip(sizes[0][0], check.use_level6)) {
    if (level.level == 7 && !check.use_level7) continue;  // uploaded without pixels
    if (level.level < 0 || level.level >= 8) std::abort();
    const size_t face_bytes = static_cast<size_t>(level.size) * level.size * 4;
    for (int f = 0; f < 6; ++f)
      if (face_bytes * (f + 1) > image_bytes[level.level]) std::abort();
  }
  return 0;
}
