/*
 * Reads the padding of a reflection-pad layer and grows the top's width and height by it on both
 * sides. The sizes are held twice, in pad_w and pad_h and in the kernel object behind pad, and
 * init() copies the first into the second. inferShapes works the shape out from the fields, while
 * reshape asks the kernel and has it check the result.
 */
#include "mvrwrapper/layers/reflectionpad_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kReflectionpadBaseUnit = "mvrwrapper/parameters/reflectionpad_base_param";
}  // namespace

ReflectionPadParameterBase::ReflectionPadParameterBase() {
  MVR_CHECK_STATUS(kReflectionpadBaseUnit, mvr_reflection_pad_param_create(&pad));
}

ReflectionPadParameterBase::~ReflectionPadParameterBase() { mvr_reflection_pad_param_destroy(pad); }

// Needed after each change to pad_w or pad_h: shapeTop tests the fields but takes the kernel's
// shape from pad.
void ReflectionPadParameterBase::init() {
  MVR_CHECK_STATUS(kReflectionpadBaseUnit, mvr_reflection_pad_param_init(pad, pad_w, pad_h));
}

void ReflectionPadParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::PadParameter& m = layer.pad_param();
  // Here a lone pad_w or pad_h is ignored and m.pad() sets both.
  if (m.has_pad_w() && m.has_pad_h()) {
    pad_w = m.pad_w();
    pad_h = m.pad_h();
  } else {
    pad_w = pad_h = m.pad();
  }
  init();
}

void ReflectionPadParameterBase::readFromText(PrototxtNode layer) {
  PrototxtNode p;
  if (layer.getChild("pad_param", p)) {
    // A lone pad_w or pad_h stands unless "pad" is given for both.
    p.getInt("pad_w", pad_w);
    p.getInt("pad_h", pad_h);
    // With pad_w 2 and pad 3 both sides become 3; with pad_w 2, pad_h 1 and pad 3 the pair 2 and 1
    // stands.
    if (!(p.has("pad_w") && p.has("pad_h"))) {
      p.getInt("pad", pad_w);
      p.getInt("pad", pad_h);
    }
  }
  init();
}

void ReflectionPadParameterBase::shapeTop(const Tensor& bottom, Tensor& top, bool withKernel) const {
  // Reflection does not repeat the border element, so a width of 4 offers at most 3 columns to
  // mirror. The sign is tested first because the cast would make a negative pad huge.
  if (pad_w < 0 || pad_h < 0 || static_cast<size_t>(pad_w) >= bottom.dim(0) ||
      static_cast<size_t>(pad_h) >= bottom.dim(1))
    throwCheckError(kReflectionpadBaseUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  if (!withKernel) {
    // Width 4 with pad_w 3 becomes 4 + 2 * 3 = 10; channels and count stay as they are.
    top.reshape(bottom.dim(0) + 2 * static_cast<size_t>(pad_w), bottom.dim(1) + 2 * static_cast<size_t>(pad_h),
                bottom.dim(2), bottom.dim(3));
    return;
  }
  size_t ndims = 0;
  size_t dims[MVR_MAX_DIMS] = {};
  MVR_CHECK_STATUS(kReflectionpadBaseUnit, mvr_reflection_pad_output_shape(pad, &bottom.desc, &ndims, dims));
  reshapeToDims(top, ndims, dims, kReflectionpadBaseUnit);
  MVR_CHECK_STATUS(kReflectionpadBaseUnit, mvr_reflection_pad_check(pad, &bottom.desc, &top.desc));
}

void ReflectionPadParameterBase::inferShapes() {
  if (!bottoms.empty() && !tops.empty()) shapeTop(*bottoms[0], *tops[0], false);
}

void ReflectionPadBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const ReflectionPadParameterBase*>(param)->shapeTop(*bottoms[0], *tops[0], true);
}

}  // namespace mvrwrapper
}  // namespace hpc
