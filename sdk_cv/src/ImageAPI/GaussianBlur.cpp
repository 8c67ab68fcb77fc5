/*
 * Blurs images through an engine function chosen by the input's pixel format and the device, into
 * a given output or a new one made from the input's layout. Only reflected borders are accepted,
 * and no shortcut skips the engine.
 */
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

namespace {

// Any other mode is refused here because the engine calls below pass a fixed border mode and would
// silently ignore it.
void CheckBorder(BorderMode border_mode) {
  DZ_CHECK(border_mode == BORDER_DEFAULT || border_mode == BORDER_REFLECT_101);
}

}  // namespace

void GaussianBlur(const IMat& in, IMat& out, int ksize, float sigma, BorderMode border_mode,
                  IMatDevice device) {
  DZ_CHECK(in.Number() == out.Number() && in.Format() == out.Format());
  CheckBorder(border_mode);
  const ImageEngine* engine = nullptr;
  const GaussianBlurFunc& fn =
      FindImageFunc(gaussian_blur_funcs(), GetDefaultContext().engine_gaussian_blur, in.Format(),
                    device, "gaussian_blur", &engine);
  RunImageFunc(engine, device, in, out, [&](const IMat& src, IMat& dst) {
    // CheckBorder lets through only BORDER_DEFAULT and BORDER_REFLECT_101, and both are served as
    // the latter.
    fn(src, dst, ksize, sigma, BORDER_REFLECT_101, GetDefaultContext());
  });
}

IMat GaussianBlur(const IMat& in, int ksize, float sigma, BorderMode border_mode,
                  IMatDevice device, int* async) {
  CheckBorder(border_mode);
  const ImageEngine* engine = nullptr;
  const GaussianBlurFunc& fn =
      FindImageFunc(gaussian_blur_funcs(), GetDefaultContext().engine_gaussian_blur, in.Format(),
                    device, "gaussian_blur", &engine);
  IMat out = in.CloneLayout(device, 1, 2);
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) {
        fn(src, dst, ksize, sigma, BORDER_REFLECT_101, GetDefaultContext());
      },
      async);
}

}  // namespace sdk_cv
