// Affine and perspective warps. The matrix maps destination positions to the
// source positions sampled there and is handed over as is. The library's
// affine routines read neighbours outside the source as 0 (border code 0),
// its perspective routines clamp them to the edge: they serve those borders.
// Any other border (a constant that is not 0, another mode) goes to the image
// base library's bilinear warp over the same headers, as the portable engine
// warps, instead of being refused.
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "WarpPespective.h"
#include "dz/saturate.h"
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

// The border pixel as the portable engine forms it: byte k is the low 8 bits
// of element k truncated toward zero; a float pixel is element 0.
template <typename P>
P BorderPixel(const Vec4d& value) {
  P pixel;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&pixel);
  for (size_t k = 0; k < sizeof(P); ++k)
    bytes[k] =
        static_cast<unsigned char>(dz::saturate_f64_to_i32(value[static_cast<int>(k)]) & 0xFF);
  return pixel;
}

template <>
float BorderPixel<float>(const Vec4d& value) {
  return static_cast<float>(value[0]);
}

// The grey-to-float warp writes samples / 255 as the library routine does.
// Grey samples are never NaN, so NaN marks the border pixels, which keep the
// caller's value as given.
template <typename P, typename Q>
void ToUnit(imgbase::CImageRef<Q>& dst, const FastImageMat& d, const float* matrix, int code,
            Q border, const imgbase::CImageRef<P>& src) {
  const Q mark = std::numeric_limits<Q>::quiet_NaN();
  imgbase::warpPerspectiveBilinear<P, Q>(src, dst, matrix, code, &mark);
  for (int y = 0; y < d.rows; ++y) {
    Q* row = reinterpret_cast<Q*>(static_cast<unsigned char*>(d.data) + y * d.step);
    for (int x = 0; x < d.cols; ++x)
      row[x] = std::isnan(row[x]) ? border : row[x] * (1.0f / 255.0f);
  }
}

// Warps with the image base library: `affine` keeps the matrix's last row at
// (0, 0, 1), as the library's affine routines read only the first two.
template <typename P, typename Q>
int PortableWarp(const IMat& in, const Matx33f& m, IMat& out, InterpType type, Shape src_shape,
                 Shape dst_shape, BorderMode border_mode, const Vec4d& value, bool affine) {
  // Nearest sampling is refused as the library routines refuse it.
  if (velrix_cpu_warp_interp_code(type) != 1) return MVR_NOT_IMPLEMENTED;
  float matrix[9];
  for (int i = 0; i < 9; ++i) matrix[i] = m.val[i];
  if (affine) {
    matrix[6] = matrix[7] = 0.0f;
    matrix[8] = 1.0f;
  }
  const int code = border_mode == BORDER_TRANSPARENT ? imgbase::WARP_BORDER_ZERO
                   : border_mode == BORDER_REPLICATE ? imgbase::WARP_BORDER_REPLICATE
                                                     : imgbase::WARP_BORDER_CONSTANT;
  const Q border = BorderPixel<Q>(value);
  for (int n = 0; n < in.Number(); ++n) {
    const FastImageMat s = VelrixImageHeader(in, n, src_shape.channels, src_shape.elem);
    const FastImageMat d = VelrixImageHeader(out, n, dst_shape.channels, dst_shape.elem);
    // An empty header is a row step shorter than the row, as the library sees it.
    if (s.dims == 0 || d.dims == 0 || s.step > INT32_MAX || d.step > INT32_MAX)
      return MVR_INVALID_ARGUMENTS;
    const imgbase::CImageRef<P> src(s.data, s.cols, s.rows, static_cast<int>(s.step));
    imgbase::CImageRef<Q> dst(d.data, d.cols, d.rows, static_cast<int>(d.step));
    if constexpr (std::is_same<P, unsigned char>::value && std::is_same<Q, float>::value) {
      ToUnit(dst, d, matrix, code, border, src);
    } else {
      imgbase::warpPerspectiveBilinear<P, Q>(src, dst, matrix, code, &border);
    }
  }
  return MVR_SUCCESS;
}

// The library's bilinear affine routines hold source positions in 16-bit
// fixed point and refuse sources with a side past this; frames take sides up
// to 100000.
constexpr int kFixedPointSourceSide = 32767;

template <typename P>
int Affine(const IMat& in, const Matx33f& m, IMat& out, InterpType type, Shape shape,
           BorderMode border_mode, const Vec4d& value, AffineFunc fn) {
  const P border = BorderPixel<P>(value), zero{};
  const bool past_fixed_point = velrix_cpu_warp_interp_code(type) == 1 &&
                                (in.Cols() > kFixedPointSourceSide ||
                                 in.Rows() > kFixedPointSourceSide);
  if (past_fixed_point || border_mode != BORDER_CONSTANT ||
      std::memcmp(&border, &zero, sizeof(P)) != 0)
    return PortableWarp<P, P>(in, m, out, type, shape, shape, border_mode, value, true);
  return WarpImages(in, m, out, type, shape, shape,
                    [fn](const FastImageMat* s, const float* mx, int code, const FastImageMat* d) {
                      return fn(s, mx, code, d, 0);
                    });
}

template <typename P, typename Q>
int Perspective(const IMat& in, const Matx33f& m, IMat& out, InterpType type, Shape src_shape,
                Shape dst_shape, BorderMode border_mode, const Vec4d& value, PerspectiveFunc fn) {
  if (border_mode != BORDER_REPLICATE)
    return PortableWarp<P, Q>(in, m, out, type, src_shape, dst_shape, border_mode, value, false);
  return WarpImages(in, m, out, type, src_shape, dst_shape, fn);
}

}  // namespace

void velrix_cpu_warp_affine_gray8(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                  BorderMode border_mode, const Vec4d& value, const Context&) {
  if (Affine<unsigned char>(in, m, out, type, kGray8, border_mode, value,
                            velrix_warp_affine_u8_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for gray");
  }
}

void velrix_cpu_warp_affine_u8c3(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                 BorderMode border_mode, const Vec4d& value, const Context&) {
  if (Affine<imgbase::Pixel_RGB_888>(in, m, out, type, kU8C3, border_mode, value,
                                     velrix_warp_affine_u8_c3) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for bgr/rgb");
  }
}

void velrix_cpu_warp_affine_u8c4(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                 BorderMode border_mode, const Vec4d& value, const Context&) {
  if (Affine<imgbase::Pixel_RGBA_8888>(in, m, out, type, kU8C4, border_mode, value,
                                       velrix_warp_affine_u8_c4) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for bgra/rgba/abgr/argb");
  }
}

void velrix_cpu_warp_affine_grayf32(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                    BorderMode border_mode, const Vec4d& value, const Context&) {
  if (Affine<float>(in, m, out, type, kGrayF32, border_mode, value, velrix_warp_affine_f32_c1) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp affine failed for PIX_FMT_GRAYF32");
  }
}

void velrix_cpu_warp_perspective_gray8(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                       BorderMode border_mode, const Vec4d& value, const Context&) {
  if (Perspective<unsigned char, unsigned char>(in, m, out, type, kGray8, kGray8, border_mode,
                                                value,
                                                velrix_warp_perspective_u8_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for gray");
  }
}

void velrix_cpu_warp_perspective_u8c3(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                      BorderMode border_mode, const Vec4d& value, const Context&) {
  if (Perspective<imgbase::Pixel_RGB_888, imgbase::Pixel_RGB_888>(
          in, m, out, type, kU8C3, kU8C3, border_mode, value, velrix_warp_perspective_u8_c3) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for bgr/rgb");
  }
}

void velrix_cpu_warp_perspective_u8c4(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                                      BorderMode border_mode, const Vec4d& value, const Context&) {
  if (Perspective<imgbase::Pixel_RGBA_8888, imgbase::Pixel_RGBA_8888>(
          in, m, out, type, kU8C4, kU8C4, border_mode, value, velrix_warp_perspective_u8_c4) !=
      MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for bgra/rgba/abgr/argb");
  }
}

void velrix_cpu_warp_perspective_grayf32(const IMat& in, const Matx33f& m, IMat& out,
                                         InterpType type, BorderMode border_mode,
                                         const Vec4d& value, const Context&) {
  if (Perspective<float, float>(in, m, out, type, kGrayF32, kGrayF32, border_mode, value,
                                velrix_warp_perspective_f32_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for PIX_FMT_GRAYF32");
  }
}

void velrix_cpu_warp_perspective_gray8_to_grayf32(const IMat& in, const Matx33f& m, IMat& out,
                                                  InterpType type, BorderMode border_mode,
                                                  const Vec4d& value, const Context&) {
  if (Perspective<unsigned char, float>(in, m, out, type, kGray8, kGrayF32, border_mode, value,
                                        velrix_warp_perspective_u8_to_f32_c1) != MVR_SUCCESS) {
    VELRIX_ASSERT(!"warp perspective failed for gray8 -> float");
  }
}

}  // namespace sdk_cv
