// "Log": log_base(shift + scale x), the natural logarithm for a base of 0 or below.
#pragma once

#include "mvr_log_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

// The parameter set holds the kernel object and the layer shapes, checks and makes the executor,
// which borrows that object with tensor pointers fixed at capture.
class LogParameterBase : public LayerParameter {
 public:
  LogParameterBase();
  ~LogParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  // Executors keep this raw pointer after capture, so the parameter set must outlive them.
  mvr_log_param* object = nullptr;
};

class LogBase : public Layer {
 public:
  void reshape() override;
};

class LogParameterX86_ARM : public LogParameterBase {
 public:
  void prepare() override {}
};

// Data pointers are stored as they stood at capture, so a tensor whose storage moves needs a new
// capture before forward.
class LogExecutorX86_ARM : public ObjectKernelExecutor<mvr_log_param> {
 public:
  void forward() override;
};

class LogX86_ARM : public LogBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
