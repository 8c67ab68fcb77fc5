#include "WarpCommon.h"

namespace sdk_cv {

namespace {

// An affine warp is its first two matrix rows. Callers often fill only those
// and leave the third at zero; an engine that serves both warps with one
// projective routine would divide by that row, so it is set to (0, 0, 1).
Matx33f AffinePart(const Matx33f& m) {
  Matx33f a = m;
  a(2, 0) = 0.f;
  a(2, 1) = 0.f;
  a(2, 2) = 1.f;
  return a;
}

}  // namespace

void WarpAffine(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                BorderMode border_mode, const Vec4d& border_value, IMatDevice device) {
  WarpInto(warp_affine_funcs(), GetDefaultContext().engine_warp_affine, "warp_affine", in,
           AffinePart(m), out, type, border_mode, border_value, device);
}

IMat WarpAffine(const IMat& in, const Matx33f& m, Size dst_size, PixelFormat dst_fmt,
                InterpType type, BorderMode border_mode, const Vec4d& border_value,
                IMatDevice device, int* async) {
  return WarpNew(warp_affine_funcs(), GetDefaultContext().engine_warp_affine, "warp_affine", in,
                 AffinePart(m), dst_size, dst_fmt, type, border_mode, border_value, device, async);
}

}  // namespace sdk_cv
