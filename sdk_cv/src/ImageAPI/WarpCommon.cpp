/*
 * Holds the shared body of the warps. The caller supplies the registry, override engine and name
 * that set one warp apart; the checks, lookup and engine call stay the same. The matrix is passed
 * on unchanged, so any adjustment, such as WarpAffine's third row, must happen before.
 */
#include "WarpCommon.h"

#include "dz/assert.h"

namespace sdk_cv {

void WarpInto(const WarpRegistry& registry, const ImageEngine* override_engine,
              const char* name, const IMat& in, const Matx33f& m, IMat& out, InterpType type,
              BorderMode border_mode, const Vec4d& border_value, IMatDevice device) {
  // Sizes are not compared, since a warp may fill an output of another size. Formats may differ
  // too, because the pair picks the function.
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && out.Format() != PixelFormat::PIX_FMT_NONE &&
           in.Number() == out.Number());
  const ImageEngine* engine = nullptr;
  const WarpFunc& fn = FindImageFunc(registry, override_engine,
                                     FormatPair(in.Format(), out.Format()), device, name, &engine);
  RunImageFunc(engine, device, in, out, [&](const IMat& src, IMat& dst) {
    fn(src, m, dst, type, border_mode, border_value, GetDefaultContext());
  });
}

IMat WarpNew(const WarpRegistry& registry, const ImageEngine* override_engine, const char* name,
             const IMat& in, const Matx33f& m, Size dst_size, PixelFormat dst_fmt,
             InterpType type, BorderMode border_mode, const Vec4d& border_value,
             IMatDevice device, int* async) {
  // The result's size is not worked out from m, so the caller has to give a positive one.
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE && dst_fmt != PixelFormat::PIX_FMT_NONE &&
           dst_size.height > 0 && dst_size.width > 0);
  const ImageEngine* engine = nullptr;
  const WarpFunc& fn = FindImageFunc(registry, override_engine, FormatPair(in.Format(), dst_fmt),
                                     device, name, &engine);
  IMat out = NewImage(device, in, dst_size.height, dst_size.width, dst_fmt);
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) {
        fn(src, m, dst, type, border_mode, border_value, GetDefaultContext());
      },
      async);
}

}  // namespace sdk_cv
