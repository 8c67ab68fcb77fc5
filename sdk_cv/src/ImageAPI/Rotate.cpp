/*
 * Turns images by quarter turns through an engine function picked by pixel format and device.
 * Degrees 90 and 270 swap rows and columns, 180 keeps them, and 0 needs no engine: it copies into
 * out or returns the input.
 */
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

namespace {

void CheckRotatedSize(const IMat& in, int degree, const IMat& out) {
  // An input of 480 rows and 640 columns needs an out of 640 rows and 480 columns.
  if (degree == 90 || degree == 270) {
    DZ_CHECK(in.Rows() == out.Cols() && in.Cols() == out.Rows());
  } else if (degree == 180) {
    DZ_CHECK(in.Rows() == out.Rows() && in.Cols() == out.Cols());
  } else if (degree != 0) {
    DZ_CHECK(!"unsupported rotate degree");
  }
}

}  // namespace

void Rotate(const IMat& in, int degree, IMat& out, IMatDevice device) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && in.Format() == out.Format() &&
           in.Number() == out.Number());
  // The engine function gets just the degree and the two images, so a wrongly shaped out is
  // stopped before the call.
  CheckRotatedSize(in, degree, out);
  if (degree == 0) {
    in.CopyTo(out, true);
    return;
  }
  const ImageEngine* engine = nullptr;
  const RotateFunc& fn = FindImageFunc(rotate_funcs(), GetDefaultContext().engine_rotate,
                                       in.Format(), device, "rotate", &engine);
  RunImageFunc(engine, device, in, out,
                [&](const IMat& src, IMat& dst) { fn(src, degree, dst, GetDefaultContext()); });
}

IMat Rotate(const IMat& in, int degree, IMatDevice device, int* async) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE);
  // Only these four values are accepted; 360 and -90 are refused, not reduced to 0 and 270.
  if (degree != 0 && degree != 90 && degree != 180 && degree != 270) {
    DZ_CHECK(!"unsupported rotate degree");
  }
  if (degree == 0) {
    if (async != nullptr) *async = 2;
    return in;
  }
  const ImageEngine* engine = nullptr;
  const RotateFunc& fn = FindImageFunc(rotate_funcs(), GetDefaultContext().engine_rotate,
                                       in.Format(), device, "rotate", &engine);
  const bool swap = degree == 90 || degree == 270;
  IMat out = NewImage(device, in, swap ? in.Cols() : in.Rows(), swap ? in.Rows() : in.Cols(),
                      in.Format());
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) { fn(src, degree, dst, GetDefaultContext()); }, async);
}

}  // namespace sdk_cv
