// "BilateralSliceApply": affine coefficients of a bilateral grid sliced by a
// guide and applied to an image.
#pragma once

#include <cstdint>

#include "mvr_bilateral_slice_param.h"
#include "mvrwrapper/layer.h"
#include "mvrwrapper/layer_parameter.h"

namespace hpc {
namespace mvrwrapper {

class BilateralSliceApplyParameterBase : public LayerParameter {
 public:
  BilateralSliceApplyParameterBase();
  ~BilateralSliceApplyParameterBase() override;
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
  void inferShapes() override;
  // Bottoms guide, grid, image: fills the object from the image, shapes the
  // top and runs the kernel check. A negative coefficient count is refused.
  template <class List>
  void shapeTop(const List& bottoms, Tensor& top);

  mvr_bilateral_slice_param* slice = nullptr;
  int32_t coefficient_len = 12;
  int32_t has_offset = 1;
};

class BilateralSliceApplyBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
