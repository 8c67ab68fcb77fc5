/*
 * Merges newly delivered sky box faces into the stored set and hands out all six once they form a
 * valid cube. Delivered pixels are copied, so the caller's buffers are free afterwards, but the
 * returned records point into the store and go stale when a later call replaces a face.
 */
#include "effect3d/cube_face_store.h"

#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

int UpdateCubeFaces(CubeFaceStore& store, const std::vector<gx_memory_image_t>& delivered,
                    std::array<gx_memory_image_t, 6>& faces) {
  const size_t count = delivered.size() < 6 ? delivered.size() : 6;
  for (size_t i = 0; i < count; ++i) {
    const gx_memory_image_t& face = delivered[i];
    if (!face.pixels) continue;
    // Computed in 64 bits with negative sizes clamped to 0, so the product cannot wrap: a 2 x 2
    // face needs 16 bytes.
    const uint64_t least = uint64_t(face.width > 0 ? face.width : 0) *
                           uint64_t(face.height > 0 ? face.height : 0) * 4u;
    if (face.width <= 0 || face.height <= 0 || face.size < least) {
      DZ_LOGE("sky box face %zu: %dx%d with %llu bytes refused", i, face.width, face.height,
              static_cast<unsigned long long>(face.size));
      return -1;
    }
    store.pixels[i].assign(face.pixels, face.pixels + face.size);
    store.width[i] = face.width;
    store.height[i] = face.height;
  }
  for (size_t i = 0; i < 6; ++i)
    if (store.pixels[i].empty()) return 0;
  for (size_t i = 0; i < 6; ++i) {
    // Comparing each face with face 0 is enough to make all six equal.
    if (store.width[i] != store.height[i] || store.width[i] != store.width[0]) {
      DZ_LOGE("sky box faces are not one square size (face %zu: %dx%d, face 0: %dx%d); cube kept",
              i, store.width[i], store.height[i], store.width[0], store.height[0]);
      return -1;
    }
    faces[i].pixels = store.pixels[i].data();
    faces[i].size = store.pixels[i].size();
    faces[i].width = store.width[i];
    faces[i].height = store.height[i];
  }
  return 1;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
