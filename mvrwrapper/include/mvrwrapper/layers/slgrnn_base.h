// "SLGRNN": 3 gate blocks over a sequence with continuation flags.
#pragma once

#include "mvrwrapper/layers/sl_recurrent_common.h"

namespace hpc {
namespace mvrwrapper {

class SlgrnnParameterBase : public SlRecurrentParameterCommon {
 public:
  SlgrnnParameterBase();
};

class SlgrnnBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
