// "Mean" and "Variance": the average or the sample variance over the
// flagged dims, computed by the executor; every flagged dim is reduced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

// The settings both types share.
class ReduceFlagsParameter : public LayerParameter {
 public:
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t reduce[4] = {0, 0, 0, 0};  // per dim d0..d3, 1 = reduce
  bool keepdim = true;
  bool dimsValid = true;  // every "dim" value named one of the four axes

 protected:
  template <typename Message>
  void readMessage(const Message& p);
  void readDims(const int32_t* values, size_t n, bool keep);
  virtual const char* unit() const = 0;
  virtual const char* textBlock() const = 0;
  virtual const char* keepdimWarning() const = 0;
};

class MeanParameterBase : public ReduceFlagsParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;

 protected:
  const char* unit() const override;
  const char* textBlock() const override { return "mean_param"; }
  const char* keepdimWarning() const override;
};

class VarianceParameterBase : public ReduceFlagsParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;

 protected:
  const char* unit() const override;
  const char* textBlock() const override { return "variance_param"; }
  const char* keepdimWarning() const override;
};

// Copies the flags into the layer, then shapes as the parameter set does.
class ReduceFlagsLayer : public Layer {
 public:
  void reshape() override;
  int32_t reduce[4] = {0, 0, 0, 0};
  bool keepdim = true;
};

class MeanBase : public ReduceFlagsLayer {};
class VarianceBase : public ReduceFlagsLayer {};

class MeanParameterX86_ARM : public MeanParameterBase {
 public:
  void prepare() override {}
};

class VarianceParameterX86_ARM : public VarianceParameterBase {
 public:
  void prepare() override {}
};

class ReduceFlagsExecutor : public Executor {
 public:
  const mvr_kernel_context* context = nullptr;
  size_t dims[4] = {0, 0, 0, 0};
  int32_t reduce[4] = {0, 0, 0, 0};
  const float* bottomData = nullptr;
  float* topData = nullptr;
  // Offsets of the values that reduce to one top value, in memory order;
  // made when the executor is captured so a run allocates nothing.
  std::vector<size_t> offsets;
  void prepareOffsets();

 protected:
  // Runs over the top's positions; for each, visits the bottom values that
  // reduce to it in memory order.
  template <typename Visit>
  void forEachGroup(Visit visit) const;
  size_t stride(int i) const;
};

class MeanExecutorX86_ARM : public ReduceFlagsExecutor {
 public:
  void forward() override;
};

class VarianceExecutorX86_ARM : public ReduceFlagsExecutor {
 public:
  void forward() override;
};

// FLOAT32 only: other types are refused (status 1).
class MeanX86_ARM : public MeanBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class VarianceX86_ARM : public VarianceBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
