// Pieces shared by the fast engine's implementations: the failure report, the
// FastImageMat headers laid over IMat memory, and the 4:2:0 bodies that
// several implementations run (plane-wise resize, block rotation, the layout
// checks of 4:2:0 images).
#pragma once

#include <cstdint>

#include "dz/assert.h"
#include "imat/imat.h"
#include "velrix_image.h"

namespace sdk_cv {

// The engine's failures name the file that holds the case, not the .cpp that
// happens to compile it, so that a report reads the same wherever the code
// moves: implementation checks are reported against reg_velrix_cpu, the shared
// bodies below against velrix_common.
#define VELRIX_REPORT_ASSERT(path, expr) \
  ((expr) ? static_cast<void>(0) : ::dz::assert_abort(path, __LINE__, #expr))
#define VELRIX_ASSERT(expr) VELRIX_REPORT_ASSERT("sdk_cv/include/registration/reg_velrix_cpu", expr)
#define VELRIX_COMMON_ASSERT(expr) \
  VELRIX_REPORT_ASSERT("sdk_cv/include/registration/velrix_common", expr)

// A header over `rows` x `cols` pixels of `channels` values of `elem` bytes.
// Step 0 means packed rows. A non-zero step shorter than a row cannot hold the
// pixels: the header stays empty (dims 0, no data) and the library refuses it.
inline FastImageMat VelrixHeader(int channels, int elem, int rows, int cols, int64_t step,
                                 void* data) {
  FastImageMat m{};
  const int64_t packed = static_cast<int64_t>(cols) * channels * elem;
  if (step != 0 && step < packed) return m;
  velrix_mat_wrap(&m, channels, static_cast<uint64_t>(elem), cols, rows,
                  static_cast<uint64_t>(step), data);
  return m;
}

// Image n of `m` as one plane: its rows, columns, row step and first byte.
inline FastImageMat VelrixImageHeader(const IMat& m, int n, int channels, int elem) {
  return VelrixHeader(channels, elem, m.Rows(), m.Cols(), m.Steps()[1], m.ImageData(n));
}

// Packed rows whatever the IMat's steps: for callers that asserted contiguity.
inline FastImageMat VelrixPackedHeader(const IMat& m, int n, int channels, int elem) {
  return VelrixHeader(channels, elem, m.Rows(), m.Cols(), 0, m.ImageData(n));
}

// First chroma byte of image n of a packed 4:2:0 image: right after its luma.
inline uint8_t* VelrixChromaStart(const IMat& m, int n) {
  return m.ImageData(n) + static_cast<ptrdiff_t>(m.Rows()) * m.Cols();
}

// Chroma headers of image n of a packed 4:2:0 image of even size: the
// interleaved pairs of NV12/NV21, or plane k (0 U, 1 V) of YUV420P.
inline FastImageMat VelrixPairsHeader(const IMat& m, int n) {
  return VelrixHeader(2, 1, m.Rows() / 2, m.Cols() / 2, m.Cols(), VelrixChromaStart(m, n));
}
inline FastImageMat VelrixChromaPlaneHeader(const IMat& m, int n, int k) {
  const ptrdiff_t plane = static_cast<ptrdiff_t>(m.Rows() / 2) * (m.Cols() / 2);
  return VelrixHeader(1, 1, m.Rows() / 2, m.Cols() / 2, m.Cols() / 2,
                      VelrixChromaStart(m, n) + k * plane);
}

using VelrixPlaneFunc = mvr_status (*)(const FastImageMat*, const FastImageMat*);
using VelrixRotateFunc = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);

// The chroma placement of 4:2:0 images assumes packed planes of even size, so
// every 4:2:0 implementation refuses anything else before touching a pixel.
void velrix_cpu_check_yuv420_layout(const IMat& in, const IMat& out);

// Plane-wise resizes of NV12/NV21 (luma with `c1`, chroma pairs with `c2`) and
// YUV420P batches (every plane with `c1`). A failing plane is reported here.
int velrix_cpu_resize_yuv420sp_planes(const IMat& in, IMat& out, VelrixPlaneFunc c1,
                                      VelrixPlaneFunc c2);
int velrix_cpu_resize_yuv420p_planes(const IMat& in, IMat& out, VelrixPlaneFunc c1);

// Rotates whole 4:2:0 blocks image by image; returns the first non-zero status.
int velrix_cpu_rotate_yuv420_block(const IMat& in, IMat& out, float degree,
                                   VelrixRotateFunc rotate);

// The library's interpolation code for a warp: bilinear 1; area 3, which the
// warps do not implement, so it fails in the library.
int velrix_cpu_warp_interp_code(InterpType type);

}  // namespace sdk_cv
