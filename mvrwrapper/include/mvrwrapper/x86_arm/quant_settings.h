// Per-layer quantisation settings ("quantize_param") applied to a layer's
// bottom and top tensors, from the text description or the layer message.
#pragma once

#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/prototxt.h"

namespace hpc {
namespace mvrwrapper {

// `unit` names the backend in the log line of a malformed entry.
void applyQuantSettingsFromText(LayerParameter* parameter, PrototxtNode layer, const char* unit);
void applyQuantSettingsFromMessage(LayerParameter* parameter, const caffe::LayerParameter& layer);

}  // namespace mvrwrapper
}  // namespace hpc
