// "Mirror": every row of d0 values reversed.
#pragma once

#include <cstddef>

#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

class MirrorParameterBase : public LayerParameter {
 public:
  void inferShapes() override;
};

class MirrorBase : public Layer {
 public:
  void reshape() override;
};

class MirrorParameterX86_ARM : public MirrorParameterBase {
 public:
  void prepare() override {}
};

// T has the size of the tensor's elements.
template <typename T>
class MirrorExecutorX86_ARM : public Executor {
 public:
  void forward() override {
    for (size_t r = 0; r < rows; ++r) {
      const T* x = bottomData + r * rowLength;
      T* y = topData + r * rowLength;
      for (size_t j = 0; j < rowLength; ++j) y[j] = x[rowLength - 1 - j];
    }
  }
  const T* bottomData = nullptr;
  T* topData = nullptr;
  size_t rows = 0;
  size_t rowLength = 0;
};

class MirrorX86_ARM : public MirrorBase {
 public:
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
