/*
 * Reads the upsampling factor and the element order from a message or a text node and initialises
 * the shared subpixel object with both. reshape shapes the top through the common code with the
 * kernel check off, unlike the common inferShapes, which runs it.
 */
#include "mvrwrapper/layers/subpixelup_base.h"

#include <string>

#include "caffe/proto/caffe.pb.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kSubpixelupBaseUnit = "mvrwrapper/parameters/subpixelup_base_param";
}  // namespace

void SubpixelUpParameterBase::readFromMessage(const caffe::LayerParameter& layer) {
  const caffe::SubpixelUpParameter& m = layer.subpixel_up_param();
  const int32_t scale = m.has_upsample() ? static_cast<int32_t>(m.upsample()) : 1;
  // A mode other than 0 and 1 is only logged, and order keeps the value it had.
  if (m.mode() == 0 || m.mode() == 1)
    order = m.mode();
  else
    MVR_LOG(kSubpixelupBaseUnit, "unknown mode.");
  MVR_CHECK_STATUS(kSubpixelupBaseUnit, mvr_subpixel_param_init_up(subpixel, 0, order, requireScale(scale)));
}

void SubpixelUpParameterBase::readFromText(PrototxtNode layer) {
  const PrototxtNode p = settingsBlock(layer, "subpixel_up_param");
  int32_t scale = 1;
  p.getInt("upsample", scale);
  std::string mode;
  if (!p.getString("mode", mode)) {
    order = 1;
  } else if (mode == "pytorch") {
    order = 1;
  } else if (mode == "caffe") {
    order = 0;
  } else {
    MVR_LOG(kSubpixelupBaseUnit, "unknown mode.");
  }
  bool flag = false;
  // Read after the string form, so a boolean mode decides last: true gives 1 like "pytorch", false
  // gives 0 like "caffe".
  if (p.getBool("mode", flag)) order = flag ? 1 : 0;
  MVR_CHECK_STATUS(kSubpixelupBaseUnit, mvr_subpixel_param_init_up(subpixel, 0, order, requireScale(scale)));
}

void SubpixelUpBase::reshape() {
  if (!bottoms.empty() && !tops.empty())
    static_cast<const SubpixelParameterCommon*>(param)->shapeTop(*bottoms[0], *tops[0], false);
}

}  // namespace mvrwrapper
}  // namespace hpc
