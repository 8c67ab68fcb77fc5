// "MainTransform" on the CPU, computed here.
#pragma once

#include "mvrwrapper/layers/maintransform_base.h"

namespace hpc {
namespace mvrwrapper {

class MainTransformExecutorX86_ARM : public Executor {
 public:
  // A rectangle of zero width (height) maps every x (y) to 0.
  void forward() override;
  const float* points = nullptr;
  size_t batch = 0;
  uint64_t roi_pooled_h = 0, roi_pooled_w = 0;
  size_t pointCount = 0;
  const float* rects = nullptr;
  size_t rectStride = 0;  // values per batch item of the rectangle bottom
  float* topData = nullptr;
};

// FLOAT32 only (1); the rectangle bottom must hold four values for each
// batch item of the points (7).
class MainTransformX86_ARM : public MainTransformBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class MainTransformParameterX86_ARM : public MainTransformParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
