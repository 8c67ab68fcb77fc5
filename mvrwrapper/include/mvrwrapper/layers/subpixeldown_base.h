// "SubpixelDown": space to depth by a whole factor.
#pragma once

#include "mvrwrapper/layers/subpixel_common.h"

namespace hpc {
namespace mvrwrapper {

class SubpixelDownParameterBase : public SubpixelParameterCommon {
 public:
  void readFromMessage(const caffe::LayerParameter& layer) override;
  void readFromText(PrototxtNode layer) override;
};

class SubpixelDownBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
