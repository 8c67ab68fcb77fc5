// "Flatten": a view of the bottom with a run of dims merged into one.
#pragma once

#include <cstdint>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class FlattenParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t axis = 1;     // outer-first order, after negative values got 4 added
  int32_t endAxis = 3;
};

class FlattenBase : public Layer {
 public:
  void bindData() override;
  void reshape() override;
};

class FlattenParameterX86_ARM : public FlattenParameterBase {
 public:
  void prepare() override {}
};

class FlattenExecutorX86_ARM : public Executor {};

class FlattenX86_ARM : public FlattenBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
