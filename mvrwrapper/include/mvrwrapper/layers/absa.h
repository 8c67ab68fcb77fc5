// "AdaptiveBilateralSliceApply": five bottoms (grid, guide, mean, deviation,
// image); the top takes the image's shape.
#pragma once

#include "mvr_absa_param.h"
#include "mvrwrapper/layers/elementwise_util.h"

namespace hpc {
namespace mvrwrapper {

class ABSAParameterX86_ARM : public LayerParameter {
 public:
  ABSAParameterX86_ARM();
  ~ABSAParameterX86_ARM() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  void prepare() override {}

  mvr_absa_param* object = nullptr;
};

class ABSAExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const mvr_kernel_context* context = nullptr;
  const mvr_absa_param* object = nullptr;
  const mvr_tensor_desc* gridDesc = nullptr;
  const mvr_tensor_desc* imageDesc = nullptr;
  const float* data[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  const mvr_tensor_desc* topDesc = nullptr;
  float* topData = nullptr;
};

class ABSAX86_ARM : public Layer {
 public:
  void reshape() override;
  // A depth below 1 (a description without its depth) is refused (7).
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

}  // namespace mvrwrapper
}  // namespace hpc
