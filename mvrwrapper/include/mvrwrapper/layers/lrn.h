// "LRN": local response normalisation across or within channels.
#pragma once

#include "mvr_lrn_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class LRNParameterBase : public LayerParameter {
 public:
  LRNParameterBase();
  ~LRNParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_lrn_param* object = nullptr;
};

class LRNBase : public Layer {
 public:
  void reshape() override;
};

class LRNParameterX86_ARM : public LRNParameterBase {
 public:
  void prepare() override {}
};

class LRNExecutorX86_ARM : public ObjectKernelExecutor<mvr_lrn_param> {
 public:
  void forward() override;
  void* scratch = nullptr;
  void* workspace = nullptr;
};

class LRNX86_ARM : public LRNBase {
 public:
  ~LRNX86_ARM() override;
  // Makes the scratch memory the kernel fills besides the shared workspace.
  void bindData() override;
  void check() override;
  Executor* createExecutor(Executor* existing) override;

  Memory* scratch = nullptr;
};

}  // namespace mvrwrapper
}  // namespace hpc
