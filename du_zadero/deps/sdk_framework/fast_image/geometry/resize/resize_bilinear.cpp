// Bilinear resize: coordinate tables with the pixel-centre convention, the
// exact half and quarter shortcuts of byte images, then the row engines.
#include <algorithm>
#include <cmath>

#include "resize_common.h"
#include "resize_tables.h"

using namespace velrix;
using namespace velrix::resize;

namespace velrix::resize {

// 1 / (dst / src) in single precision, widened: 1280 -> 720 gives
// 1.7777777910232544, not 1280 / 720 in double.
double coord_scale(int src, int dst) {
  // The quotient and its reciprocal are each rounded to float, so both steps must stay in single
  // precision; computing in double would move the coordinates slightly. Neither size may be zero.
  const float q = static_cast<float>(dst) / static_cast<float>(src);
  return static_cast<double>(1.0f / q);
}

// Centre-aligned source coordinate of destination index i.
float centre_coord(int i, double scale) {
  // The halves align pixel centres rather than corners. At scale 2, index 0 maps to 0.5, midway
  // between source pixels 0 and 1. When growing, results can fall outside the image: from 4 to 8
  // pixels, index 0 gives -0.25 and index 7 gives 3.25, past the last pixel 3.
  return static_cast<float>((i + 0.5) * scale - 0.5);
}

}  // namespace velrix::resize

namespace {

// Shared by bytes and floats; the element type selects the weight type. It builds the tables once
// for the whole image, then linear_rows does the blending.
template <class T>
mvr_status bilinear_core(T* dst, int w, int h, int dstep, const T* src, int W, int H, int sstep,
                         int cn) {
  // An empty destination counts as success and leaves before any table is allocated.
  if (w <= 0 || h <= 0) return MVR_SUCCESS;
  using Wt = typename LinearWeights<T>::Type;
  TableBlock<Wt> t(w, h, cn);
  if (!t.ok()) return MVR_FAILED_ALLOCATION;
  // The tables must be filled before linear_rows reads them, and the column limit returned here
  // belongs to these same tables.
  const int col_limit = build_bilinear_tables(t, W, H, w, h, cn);
  return linear_rows(src, dst, t.col_src, t.col_weights, t.row_src, t.row_weights, col_limit, H, W,
                     sstep, w, dstep, h, cn);
}

}  // namespace

mvr_status velrix_resize_bilinear_u8_kernel(uint8_t* dst, int dst_cols, int dst_rows, int dst_step,
                                            const uint8_t* src, int src_cols, int src_rows,
                                            int src_step, int cn) {
  // The exact half and quarter kernels are tried in turn. A true result means the image is
  // finished; false passes it on to the next method and at last to the general path.
  if (velrix_resize_half_u8_kernel(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows,
                                   src_step, cn))
    return MVR_SUCCESS;
  if (velrix_resize_quarter_u8_kernel(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows,
                                      src_step, cn))
    return MVR_SUCCESS;
  return bilinear_core(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows, src_step, cn);
}

// Floats have no half or quarter shortcut and always go through the tables.
mvr_status velrix_resize_bilinear_f32_kernel(float* dst, int dst_cols, int dst_rows, int dst_step,
                                             const float* src, int src_cols, int src_rows,
                                             int src_step, int cn) {
  return bilinear_core(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows, src_step, cn);
}

// Binds a channel count to a core so that each format has a kernel with the common resize
// signature, which the entry points below hand to run_resize.
#define VELRIX_BILINEAR(sfx, T, core, cn)                                                     \
  VELRIX_RESIZE_KERNEL(velrix_resize_bilinear_##sfx##_kernel, T) {                            \
    return core(dst, dst_cols, dst_rows, dst_step, src, src_cols, src_rows, src_step, cn); \
  }
VELRIX_BILINEAR(c1, uint8_t, velrix_resize_bilinear_u8_kernel, 1)
VELRIX_BILINEAR(c2, uint8_t, velrix_resize_bilinear_u8_kernel, 2)
VELRIX_BILINEAR(c3, uint8_t, velrix_resize_bilinear_u8_kernel, 3)
VELRIX_BILINEAR(c4, uint8_t, velrix_resize_bilinear_u8_kernel, 4)
VELRIX_BILINEAR(f32_c1, float, velrix_resize_bilinear_f32_kernel, 1)
VELRIX_BILINEAR(f32_c2, float, velrix_resize_bilinear_f32_kernel, 2)
VELRIX_BILINEAR(f32_c3, float, velrix_resize_bilinear_f32_kernel, 3)
VELRIX_BILINEAR(f32_c4, float, velrix_resize_bilinear_f32_kernel, 4)

#define VELRIX_BILINEAR_ENTRY(name, T, cn, kernel) \
  VELRIX_RESIZE_ENTRY(name) { return run_resize<T>(src, dst, cn, kernel); }
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_u8_c1, uint8_t, 1, velrix_resize_bilinear_c1_kernel)
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_u8_c2, uint8_t, 2, velrix_resize_bilinear_c2_kernel)
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_u8_c3, uint8_t, 3, velrix_resize_bilinear_c3_kernel)
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_u8_c4, uint8_t, 4, velrix_resize_bilinear_c4_kernel)
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_f32_c1, float, 1, velrix_resize_bilinear_f32_c1_kernel)
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_f32_c2, float, 2, velrix_resize_bilinear_f32_c2_kernel)
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_f32_c3, float, 3, velrix_resize_bilinear_f32_c3_kernel)
VELRIX_BILINEAR_ENTRY(velrix_resize_bilinear_f32_c4, float, 4, velrix_resize_bilinear_f32_c4_kernel)
