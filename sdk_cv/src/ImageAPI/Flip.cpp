// Flip prefers an engine's in-place implementation; an out-of-place one is
// used only when an engine has no in-place form.
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

namespace {

// device is taken by reference, so the lookup can change it; callers must compare it with an
// image's device only after this call.
const FlipFuncs& FindFlip(PixelFormat format, IMatDevice& device, const ImageEngine** engine) {
  return FindImageFunc(flip_funcs(), GetDefaultContext().engine_flip, format, device, "flip",
                       engine);
}

// Flips `image`, which lives on the run device, in place.
void FlipOnDevice(const ImageEngine* engine, const FlipFuncs& fns, IMat& image, bool horizontal) {
  const Context& ctx = GetDefaultContext();
  image.BeginAccess(engine->DeviceSide());
  if (fns.second) {
    fns.second(image, horizontal, ctx);
  } else {
    // The out-of-place form needs source and target apart, so the pixels are first copied to src
    // and image is then overwritten.
    IMat src = image.To(image.Device(), 1, 2, nullptr);
    fns.first(src, horizontal, image, ctx);  // empty: std::bad_function_call
  }
  // An asynchronous engine may still be working when its function returns, so wait before EndWrite
  // marks the write as finished. This wait is also why callers can report 0 in async.
  if (engine->Asynchronous()) ctx.DeviceContext(image.Device()).Synchronize();
  image.EndWrite(engine->DeviceSide(), false);
}

}  // namespace

void Flip(IMat& image, bool horizontal, IMatDevice device) {
  const IMat& in = image;
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE);
  const ImageEngine* engine = nullptr;
  const FlipFuncs& fns = FindFlip(image.Format(), device, &engine);
  if (image.Device() == device) {
    FlipOnDevice(engine, fns, image, horizontal);
    return;
  }
  // The image lives elsewhere, so a copy on the run device is flipped and then written back into
  // the caller's image.
  IMat tmp = image.To(device, 1, 2, nullptr);
  FlipOnDevice(engine, fns, tmp, horizontal);
  tmp.CopyTo(image, true);
}

void Flip(const IMat& in, bool horizontal, IMat& out, IMatDevice device) {
  const ImageEngine* engine = nullptr;
  const FlipFuncs& fns = FindFlip(in.Format(), device, &engine);
  // Without an in-place form the function already goes from src to dst, so RunImageFunc can drive
  // it directly and no copy has to come first.
  if (!fns.second) {
    RunImageFunc(engine, device, in, out, [&](const IMat& src, IMat& dst) {
      fns.first(src, horizontal, dst, GetDefaultContext());
    });
    return;
  }
  if (out.Device() == device) {
    // Copying first lets the in-place flip work on out and leaves in unchanged.
    in.CopyTo(out, true);
    FlipOnDevice(engine, fns, out, horizontal);
    return;
  }
  // To always copies, so the caller's input is never flipped.
  IMat tmp = in.To(device, 1, 2, nullptr);
  FlipOnDevice(engine, fns, tmp, horizontal);
  tmp.CopyTo(out, true);
}

IMat Flip(const IMat& in, bool horizontal, IMatDevice device, int* async) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE);
  const ImageEngine* engine = nullptr;
  const FlipFuncs& fns = FindFlip(in.Format(), device, &engine);
  IMat out = NewImage(device, in, in.Rows(), in.Cols(), in.Format());
  if (!fns.second) {
    return RunImageFunc(
        engine, device, in, out,
        [&](const IMat& src, IMat& dst) { fns.first(src, horizontal, dst, GetDefaultContext()); },
        async);
  }
  in.CopyTo(out, true);
  FlipOnDevice(engine, fns, out, horizontal);
  // FlipOnDevice has already waited for the engine, so nothing is pending.
  if (async != nullptr) *async = 0;
  return out;
}

// Only an image already on the run device is changed and returned itself. Otherwise in keeps its
// pixels and the returned copy holds the flipped ones.
IMat FlipInPlace(IMat& in, bool horizontal, IMatDevice device, int* async) {
  DZ_CHECK(in.Format() != PixelFormat::PIX_FMT_NONE);
  const ImageEngine* engine = nullptr;
  const FlipFuncs& fns = FindFlip(in.Format(), device, &engine);
  if (async != nullptr) *async = 0;
  if (in.Device() == device) {
    FlipOnDevice(engine, fns, in, horizontal);
    return in;
  }
  IMat out = in.To(device, 1, 2, nullptr);
  FlipOnDevice(engine, fns, out, horizontal);
  return out;
}

}  // namespace sdk_cv
