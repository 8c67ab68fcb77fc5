// "EXP": exp(scale x + shift).
#pragma once

#include "mvr_exp_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class EXPParameterBase : public LayerParameter {
 public:
  EXPParameterBase();
  ~EXPParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_exp_param* object = nullptr;
};

class EXPBase : public Layer {
 public:
  void reshape() override;
};

class EXPParameterX86_ARM : public EXPParameterBase {
 public:
  void prepare() override {}
};

class EXPExecutorX86_ARM : public ObjectKernelExecutor<mvr_exp_param> {
 public:
  void forward() override;
};

class EXPX86_ARM : public EXPBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
