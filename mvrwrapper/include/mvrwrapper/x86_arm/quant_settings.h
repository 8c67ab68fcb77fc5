// Per-layer quantisation settings ("quantize_param") applied to a layer's
// bottom and top tensors, from the text description or the layer message.
#pragma once

#include "mvrwrapper/layer_parameter.h"
#include "mvrwrapper/prototxt.h"

namespace caffe {
class QuantizeParameter;
}

namespace hpc {
namespace mvrwrapper {

// `unit` names the backend in the log line of a malformed entry.
void applyQuantSettingsFromText(LayerParameter* parameter, PrototxtNode layer, const char* unit);
void applyQuantSettingsFromMessage(LayerParameter* parameter, const caffe::LayerParameter& layer);

// One entry applied to one tensor (the weights of a convolution or an inner
// product). An empty node, or a message with no field set, gives zero point
// 0, scale 1, range 0..255.
void applyQuantEntryFromText(Tensor& t, PrototxtNode entry);
void applyQuantEntryFromMessage(Tensor& t, const caffe::QuantizeParameter& q);

}  // namespace mvrwrapper
}  // namespace hpc
