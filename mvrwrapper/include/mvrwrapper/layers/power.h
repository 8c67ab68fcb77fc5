// "Power": (shift + scale x) ^ power.
#pragma once

#include "mvr_power_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

// Settings read from a message or text end in a kernel object that the parameter set holds and the
// executor borrows, while the layer handles shape, checks and executor creation.
class PowerParameterBase : public LayerParameter {
 public:
  PowerParameterBase();
  ~PowerParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  // Null only until the constructor or a reader assigns it; captured executors hold their own copy
  // of the pointer, so replacing the object requires a new capture.
  mvr_power_param* object = nullptr;
};

class PowerBase : public Layer {
 public:
  void reshape() override;
};

class PowerParameterX86_ARM : public PowerParameterBase {
 public:
  void prepare() override {}
};

class PowerExecutorX86_ARM : public ObjectKernelExecutor<mvr_power_param> {
 public:
  void forward() override;
};

class PowerX86_ARM : public PowerBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
