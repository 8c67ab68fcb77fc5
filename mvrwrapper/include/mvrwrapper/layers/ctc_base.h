// "CTC": decoding of per-step class scores. Bottoms: probabilities alone, or
// sequence indicators then probabilities; three tops (labels, time steps,
// scores), each (K sequences, N steps).
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class CTCParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  float threshold = 0.7f;
  int32_t type = 0;  // 0 best path, 1 with threshold, 2 segmented
};

// Tops (K, N) from bottom 0's d2 and d3.
template <class B, class T>
void shapeCTCTops(const B& bottoms, const T& tops);

class CTCBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
