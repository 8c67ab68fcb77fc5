// "Transpose": reorders the dims, computed by the executor for elements of
// any size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class TransposeParameterBase : public LayerParameter {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;

  int32_t permutation[4] = {0, 1, 2, 3};  // top dim j = bottom dim permutation[j]
  size_t valueCount = 0;                   // "dim" values given
  bool valid = true;                       // a permutation of 0..3 from at most four values

 protected:
  void setDims(const int64_t* values, size_t n);
};

class TransposeBase : public Layer {
 public:
  ~TransposeBase() override;
  // Makes the 48-byte parameter block: bottom strides, top strides and the
  // permutation, twelve int32.
  void bindData() override;
  void reshape() override;

  Memory* block = nullptr;
};

class TransposeParameterX86_ARM : public TransposeParameterBase {
 public:
  void prepare() override {}
};

class TransposeExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  int32_t dataType = 0;
  size_t count = 0;
  const void* bottomData = nullptr;
  void* topData = nullptr;
  const int32_t* block = nullptr;
  const mvr_tensor_desc* bottomDesc = nullptr;
  const mvr_tensor_desc* topDesc = nullptr;
};

class TransposeX86_ARM : public TransposeBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
