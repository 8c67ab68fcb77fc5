/*
 * Reads the downsampling factor from a message or a text node and initialises the shared subpixel
 * object with it; reshape shapes the top through the common code, with the kernel check on.
 */
#include "mvrwrapper/layers/subpixeldown_base.h"

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kSubpixeldownBaseUnit = "mvrwrapper/parameters/subpixeldown_base_param";
}  // namespace

void SubpixelDownParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::SubpixelDownParameter& m = layer.subpixel_down_param();
  // A missing factor means 1, while an explicit 0 is kept and refused by requireScale.
  const int32_t scale = m.has_downsample() ? static_cast<int32_t>(m.downsample()) : 1;
  MVR_CHECK_STATUS(kSubpixeldownBaseUnit, mvr_subpixel_param_init_down(subpixel, 1, requireScale(scale)));
}

void SubpixelDownParameterBase::readFromText(PrototxtNode layer) {
  int32_t scale = 1;
  settingsBlock(layer, "subpixel_down_param").getInt("downsample", scale);
  MVR_CHECK_STATUS(kSubpixeldownBaseUnit, mvr_subpixel_param_init_down(subpixel, 1, requireScale(scale)));
}

void SubpixelDownBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const SubpixelParameterCommon*>(param)->shapeTop(*bottoms[0], *tops[0], true);
}

}  // namespace mvrwrapper
}  // namespace hpc
