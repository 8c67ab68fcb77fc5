// "Pooling": settings, the kernel's pooling object and output shapes.
#pragma once

#include <cstdint>

#include "mvr_pooling_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

struct PoolingSettings {
  uint64_t kernel_h = 0, kernel_w = 0, stride_h = 1, stride_w = 1, pad_h = 0, pad_w = 0;
  bool global = false, ceil = true;
  uint32_t method = 0;
};

class PoolingParameterBase : public LayerParameter {
 public:
  PoolingParameterBase();
  ~PoolingParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  // Shapes every top alike (the second is max pooling's index output), then
  // runs the kernel check.
  void inferShapes() override;

  // Global pooling re-initialises the object with the bottom's plane as the
  // window; then the first top is shaped and checked. A pad that is not
  // below the window is refused (7): its windows would lie wholly outside.
  void shapeFirstTop(const Tensor& bottom, Tensor& top);

  // Warns about a global window with pad or stride, fills the object.
  void apply(const PoolingSettings& s);

  mvr_pooling_param* pooling = nullptr;
  uint32_t global_pooling = 0;
  uint32_t method = 0;  // 0 max, 1 average over the padded window, 2 over the cells inside
};

class PoolingBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
