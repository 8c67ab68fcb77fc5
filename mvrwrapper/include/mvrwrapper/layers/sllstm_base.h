// "SLLSTM": 4 gate blocks over a sequence with continuation flags.
#pragma once

#include "mvrwrapper/layers/sl_recurrent_common.h"

namespace hpc {
namespace mvrwrapper {

class SllstmParameterBase : public SlRecurrentParameterCommon {
 public:
  SllstmParameterBase();
};

class SllstmBase : public Layer {
 public:
  void reshape() override;
};

}  // namespace mvrwrapper
}  // namespace hpc
