// Resize: bilinear or area-averaging primitives of the fast image library,
// chosen by the interpolation; 4:2:0 images plane by plane.
#include "registration/velrix_common.h"
#include "velrix_cpu/velrix_funcs.h"
#include "velrix_resize.h"

namespace sdk_cv {

namespace {

struct ResizePair {
  VelrixPlaneFunc bilinear;
  VelrixPlaneFunc area;
};

VelrixPlaneFunc Choose(const ResizePair& pair, InterpType type) {
  if (type == INTERP_AREA) return pair.area;
  if (type != INTERP_BILINEAR) VELRIX_ASSERT(!"unregistered interpolation method");
  return pair.bilinear;
}

// Image by image over one plane; the first refusal ends the batch.
int ResizeImages(const IMat& in, IMat& out, int channels, int elem, VelrixPlaneFunc fn) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = VelrixImageHeader(in, n, channels, elem);
    FastImageMat dst = VelrixImageHeader(out, n, channels, elem);
    const int status = fn(&src, &dst);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

constexpr ResizePair kU8C1{velrix_resize_bilinear_u8_c1, velrix_resize_area_u8_c1};
constexpr ResizePair kU8C2{velrix_resize_bilinear_u8_c2, velrix_resize_area_u8_c2};
constexpr ResizePair kU8C3{velrix_resize_bilinear_u8_c3, velrix_resize_area_u8_c3};
constexpr ResizePair kU8C4{velrix_resize_bilinear_u8_c4, velrix_resize_area_u8_c4};
constexpr ResizePair kF32C1{velrix_resize_bilinear_f32_c1, velrix_resize_area_f32_c1};
constexpr ResizePair kF32C3{velrix_resize_bilinear_f32_c3, velrix_resize_area_f32_c3};

// Padded 4:2:0 rows would put the chroma planes elsewhere than where they are
// looked for, so these images must be packed, and even so that the chroma
// planes are exactly half the luma.
void CheckYuv420(const IMat& in, const IMat& out) {
  VELRIX_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
                out.Cols() % 2 == 0);
  VELRIX_ASSERT(in.Contiguous() && out.Contiguous());
}

}  // namespace

void velrix_cpu_resize_gray8(const IMat& in, IMat& out, InterpType type, const Context&) {
  if (ResizeImages(in, out, 1, 1, Choose(kU8C1, type)) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"velrix Resize linear failed for PIX_FMT_GRAY8");
  }
}

void velrix_cpu_resize_u8c3(const IMat& in, IMat& out, InterpType type, const Context&) {
  if (ResizeImages(in, out, 3, 1, Choose(kU8C3, type)) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"velrix Resize linear failed for PIX_FMT_BGR24/RGB24");
  }
}

void velrix_cpu_resize_f32c3(const IMat& in, IMat& out, InterpType type, const Context&) {
  if (ResizeImages(in, out, 3, 4, Choose(kF32C3, type)) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"velrix Resize linear failed for PIX_FMT_BGRF/RGBF");
  }
}

void velrix_cpu_resize_u8c4(const IMat& in, IMat& out, InterpType type, const Context&) {
  if (ResizeImages(in, out, 4, 1, Choose(kU8C4, type)) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"Resize fail with PIX_FMT_ARGB/RGBA/ABGR/BGRA");
  }
}

void velrix_cpu_resize_grayf32(const IMat& in, IMat& out, InterpType type, const Context&) {
  if (ResizeImages(in, out, 1, 4, Choose(kF32C1, type)) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"Resize fail with PIX_FMT_GRAYF32");
  }
}

void velrix_cpu_resize_yuv420sp(const IMat& in, IMat& out, InterpType type, const Context&) {
  CheckYuv420(in, out);
  velrix_cpu_resize_yuv420sp_planes(in, out, Choose(kU8C1, type), Choose(kU8C2, type));
}

void velrix_cpu_resize_yuv420p(const IMat& in, IMat& out, InterpType type, const Context&) {
  CheckYuv420(in, out);
  velrix_cpu_resize_yuv420p_planes(in, out, Choose(kU8C1, type));
}

}  // namespace sdk_cv
