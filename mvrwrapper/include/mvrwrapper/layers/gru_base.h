// "GRU": a gated recurrent unit over a sequence, optionally in both
// directions. Input (d0 x d1 = I, B, T); optional initial state (H, B, D);
// output (H, D, B, T); optional final state (H, B, D).
#pragma once

#include <cstdint>

#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class GRUParameterBase : public LayerParameter {
 public:
  void allocWeights() override;
  // hidden_size must be positive: 0 fails shape inference, a negative
  // message value is refused when read (7).
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  size_t weightByteSize() override;
  void setWeights(const void* data) override;

  // Forward set, then the backward set (used only when bidirectional); each
  // set: input weights (I, 3H), recurrent weights (H, 3H), first bias (3H)
  // added to the input side, second bias (3H) to the recurrent side. Gate
  // blocks in the order z, r, n.
  Tensor weights[8];
  uint64_t hidden_size = 0;
  bool bidirectional = false;

  size_t directions() const { return bidirectional ? 2 : 1; }
};

// Output (and, with two tops, state) dims through the kernel's shape query.
template <class B, class T>
void shapeGRUTops(const GRUParameterBase& p, const B& bottoms, const T& tops, bool withState);

class GRUBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
