// Affine and perspective warps (one set of functions serves both): each image
// of the batch is wrapped in views and handed to the image base library's
// bilinear warp with the border code and one border pixel.
#include "WarpPespective.h"
#include "dz/saturate.h"
#include "internal_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// Modes other than transparent and replicate fall through to the constant code.
int BorderCode(BorderMode border_mode) {
  if (border_mode == BORDER_TRANSPARENT) return imgbase::WARP_BORDER_ZERO;
  if (border_mode == BORDER_REPLICATE) return imgbase::WARP_BORDER_REPLICATE;
  return imgbase::WARP_BORDER_CONSTANT;
}

// Byte k of the border pixel: the low 8 bits of element k truncated toward
// zero (300 gives 44).
template <typename P>
P BorderPixel(const Vec4d& value) {
  // The pixel is filled through its bytes, so value[0] goes to the first byte in memory whatever
  // colour the type keeps there. P may be at most four bytes, as the vector has four elements.
  P pixel;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&pixel);
  for (size_t k = 0; k < sizeof(P); ++k) {
    // Saturating to int first keeps the conversion defined for huge values. The mask then wraps
    // instead of clamping: 255.9 gives 255, 256 gives 0 and -1 gives 255.
    bytes[k] = static_cast<unsigned char>(dz::saturate_f64_to_i32(value[static_cast<int>(k)]) & 0xFF);
  }
  return pixel;
}

// T is the source pixel and TOut the destination pixel; the border value is already of type TOut,
// so callers convert it before the call.
template <typename T, typename TOut, typename SrcView, typename DstView>
void Warp(const IMat& in, const Matx33f& matrix, IMat& out, InterpType type,
          BorderMode border_mode, const TOut& border) {
  DZ_ASSERT(type == INTERP_BILINEAR);
  // The views below get steps computed from the column count, so padded rows would be read at the
  // wrong offsets.
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  const int code = BorderCode(border_mode);
  for (int i = 0; i < in.Number(); ++i) {
    // sizeof(T) is the size of a whole pixel, not of a channel: 100 columns of a 3-byte pixel give
    // a step of 300.
    SrcView src(in.ImageData(i), in.Cols(), in.Rows(), in.Cols() * static_cast<int>(sizeof(T)));
    DstView dst(out.ImageData(i), out.Cols(), out.Rows(),
                out.Cols() * static_cast<int>(sizeof(TOut)));
    // The matrix is handed over as it is, with no inversion here, so callers must supply it in the
    // direction the library expects.
    imgbase::warpPerspectiveBilinear<T, TOut>(src, dst, matrix.val, code, &border);
  }
}

// For warps whose source and destination share a pixel type. The temporary border pixel lives
// until the Warp call returns, so the pointer passed on to the library stays valid throughout the
// loop.
template <typename P, template <typename> class View>
void WarpSame(const IMat& in, const Matx33f& matrix, IMat& out, InterpType type,
              BorderMode border_mode, const Vec4d& value) {
  Warp<P, P, View<P>, View<P>>(in, matrix, out, type, border_mode, BorderPixel<P>(value));
}

}  // namespace

void internal_cpu_warp_gray8(const IMat& in, const Matx33f& matrix, IMat& out, InterpType type,
                             BorderMode border_mode, const Vec4d& value, const Context&) {
  WarpSame<unsigned char, imgbase::CImageRef>(in, matrix, out, type, border_mode, value);
}

// Differs from the RGB version in the pixel type alone. The border bytes follow memory order in
// both, so the caller gives the value in the image's own channel order.
void internal_cpu_warp_bgr24(const IMat& in, const Matx33f& matrix, IMat& out, InterpType type,
                             BorderMode border_mode, const Vec4d& value, const Context&) {
  WarpSame<imgbase::Pixel_BGR_888, imgbase::CRGBImageRef>(in, matrix, out, type, border_mode,
                                                          value);
}

void internal_cpu_warp_rgb24(const IMat& in, const Matx33f& matrix, IMat& out, InterpType type,
                             BorderMode border_mode, const Vec4d& value, const Context&) {
  WarpSame<imgbase::Pixel_RGB_888, imgbase::CRGBImageRef>(in, matrix, out, type, border_mode,
                                                          value);
}

void internal_cpu_warp_rgba(const IMat& in, const Matx33f& matrix, IMat& out, InterpType type,
                            BorderMode border_mode, const Vec4d& value, const Context&) {
  WarpSame<imgbase::Pixel_RGBA_8888, imgbase::CRGBAImageRef>(in, matrix, out, type, border_mode,
                                                             value);
}

// Uses the same view template as RGBA, with the pixel type carrying the channel order.
void internal_cpu_warp_bgra(const IMat& in, const Matx33f& matrix, IMat& out, InterpType type,
                            BorderMode border_mode, const Vec4d& value, const Context&) {
  WarpSame<imgbase::Pixel_BGRA_8888, imgbase::CRGBAImageRef>(in, matrix, out, type, border_mode,
                                                             value);
}

void internal_cpu_warp_gray8_to_grayf32(const IMat& in, const Matx33f& matrix, IMat& out,
                                        InterpType type, BorderMode border_mode,
                                        const Vec4d& value, const Context&) {
  // A float destination takes the first element directly, without the truncation and wrapping of
  // the byte formats: 300 stays 300 and 0.5 stays 0.5.
  const float border = static_cast<float>(value[0]);
  // Source and destination need separate view types because their steps differ: 100 columns are
  // 100 bytes of input but 400 of output.
  Warp<unsigned char, float, imgbase::CImageRef<unsigned char>, imgbase::CImageRef<float>>(
      in, matrix, out, type, border_mode, border);
}

}  // namespace sdk_cv
