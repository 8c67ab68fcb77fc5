/*
 * Converts the element type of images and tensors. cvt_type_table decides which pairs of pixel
 * format and target type are allowed, while the engine function is looked up by the two element
 * types and the device. The allocating form also takes the output pixel format from that table,
 * and returns the input when the type already matches.
 */
#include "ImageAPI/ImageAPI.h"
#include "dz/assert.h"
#include "image_engine/ConversionTables.h"
#include "image_engine/ImageEngine.h"

namespace sdk_cv {

void ConvertType(const IMat& in, IMat& out, IMatDevice device) {
  DZ_CHECK(in.Dims() == out.Dims() && !out.Empty());
  if (cvt_type_table().count({in.Format(), out.ElemType()}) == 0) {
    DZ_CHECK(!"in.Format(), out.Format() does not match");
  }
  const ImageEngine* engine = nullptr;
  const ConvertTypeFunc& fn =
      FindImageFunc(convert_type_funcs(), GetDefaultContext().engine_cvt_type,
                    ElemTypePair(in.ElemType(), out.ElemType()), device, "cvt_type", &engine);
  RunImageFunc(engine, device, in, out,
                [&](const IMat& src, IMat& dst) { fn(src, dst, GetDefaultContext()); });
}

IMat ConvertType(const IMat& in, ElementType type, IMatDevice device, int* async) {
  DZ_CHECK(!in.Empty());
  if (in.ElemType() == type) {
    if (async != nullptr) *async = 2;
    return in;
  }
  auto found = cvt_type_table().find({in.Format(), type});
  // found is dereferenced below for images, so a missing entry must not get past this check.
  if (found == cvt_type_table().end()) DZ_CHECK(!"current conversion is not supported");
  const ImageEngine* engine = nullptr;
  const ConvertTypeFunc& fn =
      FindImageFunc(convert_type_funcs(), GetDefaultContext().engine_cvt_type,
                    ElemTypePair(in.ElemType(), type), device, "cvt_type", &engine);
  // A plain tensor keeps its dims and only changes type; an image gets the pixel format the table
  // pairs with the requested type.
  IMat out = in.Format() == PIX_FMT_NONE
                 ? NewTensor(device, in, in.Dims(), type)
                 : NewImage(device, in, in.Rows(), in.Cols(), found->second);
  return RunImageFunc(
      engine, device, in, out,
      [&](const IMat& src, IMat& dst) { fn(src, dst, GetDefaultContext()); }, async);
}

}  // namespace sdk_cv
