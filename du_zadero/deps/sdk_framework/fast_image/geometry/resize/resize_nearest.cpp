// Nearest-neighbour resize: the source pixel whose top-left corner is nearest
// at or before the scaled position (no half-pixel offset), mapped in double
// precision. Values are copied, never computed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "resize_common.h"

using namespace velrix;
using namespace velrix::resize;

namespace {

template <class T, int CN>
mvr_status nearest(int H, int W, int sstep, const T* src, int h, int w, int dstep, T* dst) {
  if (w <= 0 || h <= 0) return MVR_SUCCESS;
  Scratch mem(static_cast<size_t>(w) * sizeof(int32_t));
  if (!mem.ok()) return MVR_FAILED_ALLOCATION;
  int32_t* table = mem.as<int32_t>();
  const double sx = 1.0 / (static_cast<double>(w) / static_cast<double>(W));
  for (int i = 0; i < w; ++i)
    table[i] = std::min(static_cast<int>(std::floor(i * sx)), W - 1) * CN;
  for (int j = 0; j < h; ++j) {
    const double sy = 1.0 / (static_cast<double>(h) / static_cast<double>(H));
    const int ry = std::min(static_cast<int>(j * sy), H - 1);
    const T* s = src + static_cast<int64_t>(ry) * sstep;
    T* d = dst + static_cast<int64_t>(j) * dstep;
    for (int i = 0; i < w; ++i) std::memcpy(d + i * CN, s + table[i], CN * sizeof(T));
  }
  return MVR_SUCCESS;
}

}  // namespace

#define VELRIX_NEAREST(sfx, T, CN)                                                          \
  VELRIX_RESIZE_KERNEL(velrix_resize_nearest_##sfx##_kernel, T) {                           \
    return nearest<T, CN>(src_rows, src_cols, src_step, src, dst_rows, dst_cols, dst_step, dst); \
  }
VELRIX_NEAREST(c1, uint8_t, 1)
VELRIX_NEAREST(c2, uint8_t, 2)
VELRIX_NEAREST(c3, uint8_t, 3)
VELRIX_NEAREST(c4, uint8_t, 4)
VELRIX_NEAREST(f32_c1, float, 1)
VELRIX_NEAREST(f32_c2, float, 2)
VELRIX_NEAREST(f32_c3, float, 3)
VELRIX_NEAREST(f32_c4, float, 4)

#define VELRIX_NEAREST_ENTRY(name, T, cn, kernel) \
  VELRIX_RESIZE_ENTRY(name) { return run_resize<T>(src, dst, cn, kernel); }
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c1, uint8_t, 1, velrix_resize_nearest_c1_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c2, uint8_t, 2, velrix_resize_nearest_c2_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c3, uint8_t, 3, velrix_resize_nearest_c3_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c4, uint8_t, 4, velrix_resize_nearest_c4_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c1, float, 1, velrix_resize_nearest_f32_c1_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c2, float, 2, velrix_resize_nearest_f32_c2_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c3, float, 3, velrix_resize_nearest_f32_c3_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c4, float, 4, velrix_resize_nearest_f32_c4_kernel)
