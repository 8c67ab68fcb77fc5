#include "WarpCommon.h"

namespace sdk_cv {

void WarpAffine(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                BorderMode border_mode, const Vec4d& border_value, IMatDevice device) {
  WarpInto(warp_affine_funcs(), GetDefaultContext().engine_warp_affine, "warp_affine", in, m, out,
           type, border_mode, border_value, device);
}

IMat WarpAffine(const IMat& in, const Matx33f& m, Size dst_size, PixelFormat dst_fmt,
                InterpType type, BorderMode border_mode, const Vec4d& border_value,
                IMatDevice device, int* async) {
  return WarpNew(warp_affine_funcs(), GetDefaultContext().engine_warp_affine, "warp_affine", in,
                 m, dst_size, dst_fmt, type, border_mode, border_value, device, async);
}

}  // namespace sdk_cv
