/*
 * Converts images between pixel formats with unchanged size and batch count. The engine function
 * is chosen by the source and target formats together, and equal formats never reach that lookup:
 * the first form copies into out, the second returns the input.
 */
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

// out must already have its target format and the input's size, because its format picks the
// conversion.
void CvtColor(const IMat& in, IMat& out, IMatDevice device) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && out.Format() != PixelFormat::PIX_FMT_NONE &&
           in.Number() == out.Number() && in.Rows() == out.Rows() && in.Cols() == out.Cols());
  if (in.Format() == out.Format()) {
    in.CopyTo(out, true);
    return;
  }
  const ImageEngine* engine = nullptr;
  const CvtColorFunc& fn = FindImageFunc(cvt_color_funcs(), GetDefaultContext().engine_cvt,
                                         FormatPair(in.Format(), out.Format()), device, "cvt",
                                         &engine);
  RunImageFunc(engine, device, in, out,
                [&](const IMat& src, IMat& dst) { fn(src, dst, GetDefaultContext()); });
}

IMat CvtColor(const IMat& in, PixelFormat dst_fmt, IMatDevice device, int* async) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && dst_fmt != PixelFormat::PIX_FMT_NONE);
  if (in.Format() == dst_fmt) {
    // 2 marks a result that is the input itself, with nothing left to run.
    if (async != nullptr) *async = 2;
    return in;
  }
  const ImageEngine* engine = nullptr;
  const CvtColorFunc& fn = FindImageFunc(cvt_color_funcs(), GetDefaultContext().engine_cvt,
                                         FormatPair(in.Format(), dst_fmt), device, "cvt", &engine);
  IMat out = NewImage(device, in, in.Rows(), in.Cols(), dst_fmt);
  return RunImageFunc(engine, device, in, out,
                    [&](const IMat& src, IMat& dst) { fn(src, dst, GetDefaultContext()); }, async);
}

}  // namespace sdk_cv
