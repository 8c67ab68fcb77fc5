// "Parameter": a constant tensor taken from the weights, shaped
// (width, height, channel, batch) or (1, n, m, batch).
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class ParameterParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  // The dims the settings give; settings that fit neither form, or a given
  // dim that is not positive, are refused (7).
  void topDims(size_t dims[4], const char* unit) const;

  Tensor weight;
  int32_t batch = 1, m = -1, n = -1, channel = -1, height = -1, width = -1;
};

class ParameterBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
