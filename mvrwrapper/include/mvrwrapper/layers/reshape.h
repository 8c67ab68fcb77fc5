// "Reshape": a view of the bottom with new dims and the same element count.
// The top copies the bottom only when it was given storage of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class ReshapeParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  std::vector<int32_t> dims;
  int32_t axis = 0;
  int32_t numAxes = 4;
  // A dim that does not fit 32 bits; the shape rule refuses the layer.
  bool dimOutOfRange = false;
};

class ReshapeBase : public Layer {
 public:
  void bindData() override;
  void reshape() override;
};

class ReshapeParameterX86_ARM : public ReshapeParameterBase {
 public:
  void prepare() override {}
};

class ReshapeExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const void* bottomData = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
  void* topData = nullptr;
};

class ReshapeX86_ARM : public ReshapeBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
