// "Normalize": L1 across channels or L2 over every batch item, through the
// kernel library.
#pragma once

#include "mvr_normalize_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

// Mode and coefficient go from the parsed layer into one kernel object held by the parameter set;
// the layer's executor later runs forward with a borrowed pointer to it.
class NormalizeParameterBase : public LayerParameter {
 public:
  NormalizeParameterBase();
  ~NormalizeParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  mvr_normalize_param* object = nullptr;

 private:
  // Private, so the platform subclass cannot change mode or coefficient through it.
  void set(int mode, float coeff);
};

class NormalizeBase : public Layer {
 public:
  void reshape() override;
};

class NormalizeParameterX86_ARM : public NormalizeParameterBase {
 public:
  void prepare() override {}
};

// Adds no fields: the inherited capture supplies context, descriptors, data and object, all null
// until it has run, so it must precede forward.
class NormalizeExecutorX86_ARM : public ObjectKernelExecutor<mvr_normalize_param> {
 public:
  void forward() override;
};

class NormalizeX86_ARM : public NormalizeBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
