// "Dropout": at inference the top is a view of the bottom.
#pragma once

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class DropoutParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  float dropoutRatio = 0.0f;
};

class DropoutBase : public Layer {
 public:
  void bindData() override;
  void reshape() override;
};

class DropoutParameterX86_ARM : public DropoutParameterBase {
 public:
  void prepare() override {}
};

class DropoutExecutorX86_ARM : public Executor {};

class DropoutX86_ARM : public DropoutBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
