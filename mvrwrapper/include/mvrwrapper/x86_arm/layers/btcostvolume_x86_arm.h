// "BTCostVolume" on the CPU.
#pragma once

#include "mvrwrapper/layers/btcostvolume_base.h"
#include "mvrwrapper/x86_arm/layers/pair_cost_x86_arm.h"

namespace hpc {
namespace mvrwrapper {

class BTCostVolumeExecutorX86_ARM : public PairCostExecutor<mvr_bt_cost_volume_param> {
 public:
  void forward() override;
};

// Records the kernel's workspace; the two images must agree in shape (9).
class BTCostVolumeX86_ARM : public BTCostVolumeBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class BTCostVolumeParameterX86_ARM : public BTCostVolumeParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
