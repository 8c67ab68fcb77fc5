// Bodies shared by several fast-engine implementations.
#include "registration/velrix_common.h"

namespace sdk_cv {

// Guards the one-block view that velrix_cpu_rotate_yuv420_block builds. Its headers use the column
// count as row step, so padded rows would be misread, and even rows keep 3 * rows / 2 exact.
void velrix_cpu_check_yuv420_layout(const IMat& in, const IMat& out) {
  VELRIX_COMMON_ASSERT(in.Contiguous() && out.Contiguous());
  VELRIX_COMMON_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
                       out.Cols() % 2 == 0);
}

// c1 resizes the Y plane and c2 the chroma pairs. A pair stays together as one sample, so the
// order of U and V inside it does not matter and NV12 and NV21 share this body.
int velrix_cpu_resize_yuv420sp_planes(const IMat& in, IMat& out, VelrixPlaneFunc c1,
                                      VelrixPlaneFunc c2) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src_y = VelrixPackedHeader(in, n, 1, 1);
    FastImageMat dst_y = VelrixPackedHeader(out, n, 1, 1);
    if (c1(&src_y, &dst_y) != MVR_SUCCESS) {
      VELRIX_COMMON_ASSERT(!"Resize fail with PIX_FMT_NV12 or NV21");
    }
    FastImageMat src_uv = VelrixPairsHeader(in, n);
    FastImageMat dst_uv = VelrixPairsHeader(out, n);
    if (c2(&src_uv, &dst_uv) != MVR_SUCCESS) {
      VELRIX_COMMON_ASSERT(!"Resize fail with PIX_FMT_NV12 or NV21");
    }
  }
  return MVR_SUCCESS;
}

int velrix_cpu_resize_yuv420p_planes(const IMat& in, IMat& out, VelrixPlaneFunc c1) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src_y = VelrixPackedHeader(in, n, 1, 1);
    FastImageMat dst_y = VelrixPackedHeader(out, n, 1, 1);
    if (c1(&src_y, &dst_y) != MVR_SUCCESS) {
      VELRIX_COMMON_ASSERT(!"Resize fail with PIX_FMT_YUV420P");
    }
    // The two chroma planes have one channel like Y, so c1 serves them too.
    for (int k = 0; k < 2; ++k) {
      FastImageMat src_c = VelrixChromaPlaneHeader(in, n, k);
      FastImageMat dst_c = VelrixChromaPlaneHeader(out, n, k);
      if (c1(&src_c, &dst_c) != MVR_SUCCESS) {
        VELRIX_COMMON_ASSERT(!"Resize fail with PIX_FMT_YUV420P");
      }
    }
  }
  return MVR_SUCCESS;
}

// Treats an image as one single-channel block: 480 rows of 640 become 720 rows of 640 bytes. The
// first failing status goes back to the caller, and images rotated before it stay written.
int velrix_cpu_rotate_yuv420_block(const IMat& in, IMat& out, float degree,
                                   VelrixRotateFunc rotate) {
  velrix_cpu_check_yuv420_layout(in, out);
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = VelrixHeader(1, 1, 3 * in.Rows() / 2, in.Cols(), in.Cols(), in.ImageData(n));
    FastImageMat dst =
        VelrixHeader(1, 1, 3 * out.Rows() / 2, out.Cols(), out.Cols(), out.ImageData(n));
    const int status = rotate(&src, &dst, degree);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

// PortableWarp and Affine compare the result with 1 to recognise bilinear sampling, so that value
// must not change alone.
int velrix_cpu_warp_interp_code(InterpType type) {
  switch (type) {
    case INTERP_BILINEAR: return 1;
    case INTERP_AREA: return 3;
    default: VELRIX_COMMON_ASSERT(!"unsupported interpolation method");
  }
  return -1;
}

}  // namespace sdk_cv
