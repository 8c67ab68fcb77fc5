/*
 * Forwards both forms of the perspective warp to the shared warp code with the same registry,
 * engine override and message name. The override is read from the default context at each call.
 * The forms differ in whether the caller brings the output image.
 */
#include "WarpCommon.h"

namespace sdk_cv {

void WarpPerspective(const IMat& in, const Matx33f& m, IMat& out, InterpType type,
                     BorderMode border_mode, const Vec4d& border_value, IMatDevice device) {
  WarpInto(warp_perspective_funcs(), GetDefaultContext().engine_warp_perspective,
           "warp_perspective", in, m, out, type, border_mode, border_value, device);
}

IMat WarpPerspective(const IMat& in, const Matx33f& m, Size dst_size, PixelFormat dst_fmt,
                     InterpType type, BorderMode border_mode, const Vec4d& border_value,
                     IMatDevice device, int* async) {
  return WarpNew(warp_perspective_funcs(), GetDefaultContext().engine_warp_perspective,
                 "warp_perspective", in, m, dst_size, dst_fmt, type, border_mode, border_value,
                 device, async);
}

}  // namespace sdk_cv
