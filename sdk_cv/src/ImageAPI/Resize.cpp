/*
 * Scales images to a new size, keeping pixel format and batch count. The engine function is picked
 * by format and device, while the interpolation type only reaches it as an argument.
 */
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

void Resize(const IMat& in, IMat& out, InterpType type, IMatDevice device) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && in.Format() == out.Format() &&
           in.Number() == out.Number());
  // At equal size the interpolation type plays no part and the pixels are copied as they are.
  if (in.Rows() == out.Rows() && in.Cols() == out.Cols()) {
    in.CopyTo(out, true);
    return;
  }
  const ImageEngine* engine = nullptr;
  const ResizeFunc& fn = FindImageFunc(resize_funcs(), GetDefaultContext().engine_resize,
                                       in.Format(), device, "resize", &engine);
  RunImageFunc(engine, device, in, out,
                [&](const IMat& src, IMat& dst) { fn(src, dst, type, GetDefaultContext()); });
}

IMat Resize(const IMat& in, int dst_width, int dst_height, InterpType type, IMatDevice device,
            int* async) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && dst_width > 0 && dst_height > 0);
  if (in.Rows() == dst_height && in.Cols() == dst_width) {
    // 2 means the input itself is returned and no engine ran.
    if (async != nullptr) *async = 2;
    return in;
  }
  const ImageEngine* engine = nullptr;
  const ResizeFunc& fn = FindImageFunc(resize_funcs(), GetDefaultContext().engine_resize,
                                       in.Format(), device, "resize", &engine);
  // The parameters give width first but NewImage takes rows first: a width of 640 and height of
  // 480 make 480 rows of 640 columns.
  IMat out = NewImage(device, in, dst_height, dst_width, in.Format());
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) { fn(src, dst, type, GetDefaultContext()); }, async);
}

}  // namespace sdk_cv
