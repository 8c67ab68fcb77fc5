// "Exchange": W becomes the outermost dim, through the kernel library.
#pragma once

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class ExchangeParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class ExchangeBase : public Layer {
 public:
  void reshape() override;
};

class ExchangeParameterX86_ARM : public ExchangeParameterBase {
 public:
  void prepare() override {}
};

class ExchangeExecutorX86_ARM : public KernelExecutor {
 public:
  void forward() override;
};

class ExchangeX86_ARM : public ExchangeBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
