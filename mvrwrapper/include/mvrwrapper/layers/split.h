// "Split": every top is a view of the bottom.
#pragma once

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class SplitParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class SplitBase : public Layer {
 public:
  void bindData() override;
  void reshape() override;
};

class SplitParameterX86_ARM : public SplitParameterBase {
 public:
  void prepare() override {}
};

class SplitExecutorX86_ARM : public Executor {};

class SplitX86_ARM : public SplitBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
