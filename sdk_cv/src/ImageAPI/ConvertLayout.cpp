/*
 * Rearranges four-dimensional tensors between the NCHW and NHWC layouts. Both forms look up a
 * conversion function by layout pair and device, then let RunImageFunc drive it. One fills the
 * caller's output; the other allocates a new one, or hands the input back when the layouts already
 * match.
 */
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

namespace {

// NCHW dims {2, 3, 480, 640} become NHWC dims {2, 480, 640, 3}. Equal layouts are rejected here,
// so the caller must deal with them first.
IMatDims GetOutputDims(const IMatDims& d, DataLayout from, DataLayout to) {
  if (from == LAYOUT_NCHW && to == LAYOUT_NHWC) return {d[0], d[2], d[3], d[1]};
  if (from == LAYOUT_NHWC && to == LAYOUT_NCHW) return {d[0], d[3], d[1], d[2]};
  DZ_CHECK(!"GetOutputDims failed");
  return d;
}

}  // namespace

void ConvertLayout(const IMat& in, DataLayout from, DataLayout to, IMat& out, IMatDevice device) {
  DZ_CHECK(in.Dims().size() == 4 && out.Dims().size() == 4 && !out.Empty());
  const ImageEngine* engine = nullptr;
  const ConvertLayoutFunc& fn =
      FindImageFunc(convert_layout_funcs(), GetDefaultContext().engine_cvt_layout,
                    LayoutPair(from, to), device, "cvt_layout", &engine);
  RunImageFunc(engine, device, in, out, [&](const IMat& src, IMat& dst) {
    fn(src, from, to, dst, GetDefaultContext());
  });
}

IMat ConvertLayout(const IMat& in, DataLayout from, DataLayout to, IMatDevice device,
                   int* async) {
  DZ_CHECK(in.Dims().size() == 4);
  if (from == to) {
    // 2 tells the caller that the result is the input itself and nothing was run.
    if (async != nullptr) *async = 2;
    return in;
  }
  const ImageEngine* engine = nullptr;
  const ConvertLayoutFunc& fn =
      FindImageFunc(convert_layout_funcs(), GetDefaultContext().engine_cvt_layout,
                    LayoutPair(from, to), device, "cvt_layout", &engine);
  IMat out = NewTensor(device, in, GetOutputDims(in.Dims(), from, to), in.ElemType());
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) { fn(src, from, to, dst, GetDefaultContext()); }, async);
}

}  // namespace sdk_cv
