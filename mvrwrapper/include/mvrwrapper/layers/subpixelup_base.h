// "SubpixelUp": depth to space by a whole factor, in the "pytorch" (1) or
// "caffe" (0) channel order.
#pragma once

#include <cstdint>

#include "mvrwrapper/layers/subpixel_common.h"

namespace hpc {
namespace mvrwrapper {

class SubpixelUpParameterBase : public SubpixelParameterCommon {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;

  int32_t order = 0;
};

// Shapes the top without the kernel check.
class SubpixelUpBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
