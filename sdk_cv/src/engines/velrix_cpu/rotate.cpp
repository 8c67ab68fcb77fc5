// Rotation by quarter turns clockwise; the library takes the degree as a float.
// 4:2:0 images turn as whole blocks in one call per image.
#include "registration/velrix_common.h"
#include "velrix_cpu/velrix_funcs.h"
#include "velrix_rotate.h"

namespace sdk_cv {

namespace {

// Turns the batch image by image and returns the first refusal, leaving later images untouched.
// channels * elem is the pixel size in bytes: 3 * 1 for RGB24, 1 * 4 for GRAYF32.
int RotateImages(const IMat& in, float degree, IMat& out, int channels, int elem,
                 VelrixRotateFunc fn) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = VelrixImageHeader(in, n, channels, elem);
    // The destination header is built from out, so out must already have the turned size: a
    // 640x480 image turned by 90 needs a 480x640 output.
    FastImageMat dst = VelrixImageHeader(out, n, channels, elem);
    const int status = fn(&src, &dst, degree);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

}  // namespace

// The degrees 90, 180 and 270 are exactly representable as float, so the cast loses nothing.
void velrix_cpu_rotate_gray8(const IMat& in, int degree, IMat& out, const Context&) {
  if (RotateImages(in, static_cast<float>(degree), out, 1, 1, velrix_rotate_u8_c1) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"Rotate fail with PIX_FMT_GRAY8");
  }
}

void velrix_cpu_rotate_u8c3(const IMat& in, int degree, IMat& out, const Context&) {
  if (RotateImages(in, static_cast<float>(degree), out, 3, 1, velrix_rotate_u8_c3) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"Rotate fail with PIX_FMT_BGR24/RGB24");
  }
}

void velrix_cpu_rotate_u8c4(const IMat& in, int degree, IMat& out, const Context&) {
  if (RotateImages(in, static_cast<float>(degree), out, 4, 1, velrix_rotate_u8_c4) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"Rotate fail with PIX_FMT_ARGB/ABGR/RGBA/BGRA");
  }
}

void velrix_cpu_rotate_grayf32(const IMat& in, int degree, IMat& out, const Context&) {
  if (RotateImages(in, static_cast<float>(degree), out, 1, 4, velrix_rotate_f32_c1) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"Rotate fail with PIX_FMT_GRAYF32");
  }
}

// Turning the frame as a plain one-channel image would move chroma rows in among the luma, so the
// block goes to a routine made for the NV12 layout.
void velrix_cpu_rotate_nv12(const IMat& in, int degree, IMat& out, const Context&) {
  if (velrix_cpu_rotate_yuv420_block(in, out, static_cast<float>(degree), velrix_rotate_nv12) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"Rotate fail with PIX_FMT_NV12");
  }
}

void velrix_cpu_rotate_nv21(const IMat& in, int degree, IMat& out, const Context&) {
  if (velrix_cpu_rotate_yuv420_block(in, out, static_cast<float>(degree), velrix_rotate_nv21) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"Rotate fail with PIX_FMT_NV21");
  }
}

// Only the routine differs from NV12 and NV21; the helper call is the same for all three.
void velrix_cpu_rotate_yuv420p(const IMat& in, int degree, IMat& out, const Context&) {
  if (velrix_cpu_rotate_yuv420_block(in, out, static_cast<float>(degree), velrix_rotate_i420) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"Rotate fail with PIX_FMT_YUV420P");
  }
}

}  // namespace sdk_cv
