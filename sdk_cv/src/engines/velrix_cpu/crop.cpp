// Crop: the library's crop routines with scale 1 (a plain copy of the window);
// 4:2:0 images plane by plane, the chroma window at half the offsets.
#include "registration/velrix_common.h"
#include "velrix_cpu/velrix_funcs.h"
#include "velrix_crop.h"

namespace sdk_cv {

namespace {

using CropU8 = mvr_status (*)(const FastImageMat*, VelrixPoint, uint32_t, const FastImageMat*);

// Stops at the first image that fails and returns its status, leaving the images before it already
// written. The callers turn the status into an error that names the format.
int CropImages(const IMat& in, int left, int top, IMat& out, int channels, CropU8 fn) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = VelrixImageHeader(in, n, channels, 1);
    FastImageMat dst = VelrixImageHeader(out, n, channels, 1);
    // The point is the window's upper-left corner in the source. No size is passed, so the extent
    // of the window is carried by the destination header.
    const int status = fn(&src, VelrixPoint{left, top}, 1u, &dst);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

}  // namespace

void velrix_cpu_crop_gray8(const IMat& in, int left, int top, IMat& out, const Context&) {
  if (CropImages(in, left, top, out, 1, velrix_crop_u8_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"Crop fail with PIX_FMT_GRAY8");
  }
}

// BGR and RGB share this entry because a crop copies pixels without regard to channel order; the
// four-byte formats share theirs for the same reason.
void velrix_cpu_crop_u8c3(const IMat& in, int left, int top, IMat& out, const Context&) {
  if (CropImages(in, left, top, out, 3, velrix_crop_u8_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"Crop fail with PIX_FMT_BGR24/RGB24");
  }
}

void velrix_cpu_crop_u8c4(const IMat& in, int left, int top, IMat& out, const Context&) {
  if (CropImages(in, left, top, out, 4, velrix_crop_u8_c4) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"Crop fail with PIX_FMT_ARGB/ABGR/RGBA/BGRA");
  }
}

// Has its own loop because the float routine takes its scale as a float and so does not fit the
// function type CropImages accepts. The header describes one channel of four bytes.
void velrix_cpu_crop_grayf32(const IMat& in, int left, int top, IMat& out, const Context&) {
  int status = MVR_SUCCESS;
  // The status in the loop condition ends the batch at the first failure, so a later success
  // cannot overwrite it.
  for (int n = 0; n < in.Number() && status == MVR_SUCCESS; ++n) {
    FastImageMat src = VelrixImageHeader(in, n, 1, 4);
    FastImageMat dst = VelrixImageHeader(out, n, 1, 4);
    status = velrix_crop_f32_c1(&src, VelrixPoint{left, top}, 1.0f, &dst);
  }
  if (status != MVR_SUCCESS) VELRIX_ASSERT(!"Crop fail with PIX_FMT_GRAYF32");
}

// The chroma planes are found at Rows() x Cols() bytes past the luma, which
// holds only for packed images of even size: anything else is refused before a
// byte is copied.
void velrix_cpu_crop_yuv420sp(const IMat& in, int left, int top, IMat& out, const Context&) {
  // Has to run before the headers are built, since they rely on the packed layout it verifies. It
  // sees the two images but not left and top.
  velrix_cpu_check_yuv420_layout(in, out);
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src_y = VelrixPackedHeader(in, n, 1, 1);
    FastImageMat dst_y = VelrixPackedHeader(out, n, 1, 1);
    if (velrix_crop_u8_c1(&src_y, VelrixPoint{left, top}, 1u, &dst_y) != MVR_SUCCESS) {
      VELRIX_ASSERT(!"Crop fail with PIX_FMT_NV12/21");
    }
    FastImageMat src_uv = VelrixPairsHeader(in, n);
    FastImageMat dst_uv = VelrixPairsHeader(out, n);
    // Offsets are in pairs here: left = 10 gives pair 5, which is byte 10 of the chroma row. The
    // division truncates, so left = 11 also starts at pair 5.
    if (velrix_crop_u8_c2(&src_uv, VelrixPoint{left / 2, top / 2}, 1u, &dst_uv) != MVR_SUCCESS) {
      VELRIX_ASSERT(!"Crop fail with PIX_FMT_NV12/21");
    }
  }
}

// Same order as the interleaved version: layout check, then luma, then chroma for each image. A
// failure in a later plane leaves the earlier ones written.
void velrix_cpu_crop_yuv420p(const IMat& in, int left, int top, IMat& out, const Context&) {
  velrix_cpu_check_yuv420_layout(in, out);
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src_y = VelrixPackedHeader(in, n, 1, 1);
    FastImageMat dst_y = VelrixPackedHeader(out, n, 1, 1);
    if (velrix_crop_u8_c1(&src_y, VelrixPoint{left, top}, 1u, &dst_y) != MVR_SUCCESS) {
      VELRIX_ASSERT(!"Crop fail with PIX_FMT_YUV420P");
    }
    // Both chroma planes are cropped at the same halved point, now one byte per sample: left = 10
    // and top = 6 start at column 5 of row 3.
    for (int k = 0; k < 2; ++k) {
      FastImageMat src_c = VelrixChromaPlaneHeader(in, n, k);
      FastImageMat dst_c = VelrixChromaPlaneHeader(out, n, k);
      if (velrix_crop_u8_c1(&src_c, VelrixPoint{left / 2, top / 2}, 1u, &dst_c) != MVR_SUCCESS) {
        VELRIX_ASSERT(!"Crop fail with PIX_FMT_YUV420P");
      }
    }
  }
}

}  // namespace sdk_cv
