// Affine and perspective warps. The matrix maps destination positions to the
// source positions sampled there and is handed over as is. The affine routines
// read neighbours outside the source as 0 (border code 0), the perspective
// routines clamp them to the edge: hence the one border mode each accepts.
#include "registration/velrix_common.h"
#include "velrix_cpu/velrix_funcs.h"
#include "velrix_warp.h"

namespace sdk_cv {

namespace {

using AffineFunc = mvr_status (*)(const FastImageMat*, const float*, int32_t, const FastImageMat*,
                                  int32_t);
using PerspectiveFunc = mvr_status (*)(const FastImageMat*, const float*, int32_t,
                                       const FastImageMat*);

struct Shape {
  int channels;
  int elem;
};

constexpr Shape kGray8{1, 1};
constexpr Shape kU8C3{3, 1};
constexpr Shape kU8C4{4, 1};
constexpr Shape kGrayF32{1, 4};

// Calls `warp(src, matrix, code, dst)` for every image; first refusal wins.
template <typename Call>
int WarpImages(const IMat& in, const Matx33f& m, IMat& out, InterpType type, Shape src_shape,
               Shape dst_shape, const Call& warp) {
  for (int n = 0; n < in.Number(); ++n) {
    FastImageMat src = VelrixImageHeader(in, n, src_shape.channels, src_shape.elem);
    FastImageMat dst = VelrixImageHeader(out, n, dst_shape.channels, dst_shape.elem);
    float matrix[9];
    for (int i = 0; i < 9; ++i) matrix[i] = m.val[i];
    const int code = velrix_cpu_warp_interp_code(type);
    const int status = warp(&src, matrix, code, &dst);
    if (status != MVR_SUCCESS) return status;
  }
  return MVR_SUCCESS;
}

int Affine(const IMat& in, const Matx33f& m, IMat& out, InterpType type, Shape shape,
           AffineFunc fn) {
  return WarpImages(in, m, out, type, shape, shape,
                    [fn](const FastImageMat* s, const float* mx, int code, const FastImageMat* d) {
                      return fn(s, mx, code, d, 0);
                    });
}

int Perspective(const IMat& in, const Matx33f& m, IMat& out, InterpType type, Shape src_shape,
                Shape dst_shape, PerspectiveFunc fn) {
  return WarpImages(in, m, out, type, src_shape, dst_shape, fn);
}

}  // namespace

void velrix_cpu_warp_affine_gray8(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                  BorderMode border_mode, const Vec4d&, const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_CONSTANT);
  if (Affine(in, m, out, type, kGray8, velrix_warp_affine_u8_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for gray");
  }
}

void velrix_cpu_warp_affine_u8c3(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                 BorderMode border_mode, const Vec4d&, const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_CONSTANT);
  if (Affine(in, m, out, type, kU8C3, velrix_warp_affine_u8_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for bgr/rgb");
  }
}

void velrix_cpu_warp_affine_u8c4(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                 BorderMode border_mode, const Vec4d&, const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_CONSTANT);
  if (Affine(in, m, out, type, kU8C4, velrix_warp_affine_u8_c4) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for bgra/rgba/abgr/argb");
  }
}

void velrix_cpu_warp_affine_grayf32(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                    BorderMode border_mode, const Vec4d&, const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_CONSTANT);
  if (Affine(in, m, out, type, kGrayF32, velrix_warp_affine_f32_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for PIX_FMT_GRAYF32");
  }
}

void velrix_cpu_warp_perspective_gray8(const IMat& in, const Matx33f& m, IMat& out,
                                       InterpType type, BorderMode border_mode, const Vec4d&,
                                       const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_REPLICATE);
  if (Perspective(in, m, out, type, kGray8, kGray8, velrix_warp_perspective_u8_c1) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for gray");
  }
}

void velrix_cpu_warp_perspective_u8c3(const IMat& in, const Matx33f& m, IMat& out,
                                      InterpType type, BorderMode border_mode, const Vec4d&,
                                      const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_REPLICATE);
  if (Perspective(in, m, out, type, kU8C3, kU8C3, velrix_warp_perspective_u8_c3) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for bgr/rgb");
  }
}

void velrix_cpu_warp_perspective_u8c4(const IMat& in, const Matx33f& m, IMat& out,
                                      InterpType type, BorderMode border_mode, const Vec4d&,
                                      const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_REPLICATE);
  if (Perspective(in, m, out, type, kU8C4, kU8C4, velrix_warp_perspective_u8_c4) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for bgra/rgba/abgr/argb");
  }
}

void velrix_cpu_warp_perspective_grayf32(const IMat& in, const Matx33f& m, IMat& out,
                                         InterpType type, BorderMode border_mode, const Vec4d&,
                                         const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_REPLICATE);
  if (Perspective(in, m, out, type, kGrayF32, kGrayF32, velrix_warp_perspective_f32_c1) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for PIX_FMT_GRAYF32");
  }
}

void velrix_cpu_warp_perspective_gray8_to_grayf32(const IMat& in, const Matx33f& m, IMat& out,
                                                  InterpType type, BorderMode border_mode,
                                                  const Vec4d&, const Context&) {
  VELRIX_ASSERT(border_mode == BORDER_REPLICATE);
  if (Perspective(in, m, out, type, kGray8, kGrayF32, velrix_warp_perspective_u8_to_f32_c1) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for gray8 -> float");
  }
}

}  // namespace sdk_cv
