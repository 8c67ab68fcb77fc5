// "ArgMax" on the CPU, ranked here; one executor per element type.
#pragma once

#include "mvrwrapper/layers/argmax_base.h"

namespace hpc {
namespace mvrwrapper {

template <class E>
class ArgMaxExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  const E* bottomData = nullptr;
  const Tensor* bottom = nullptr;
  bool out_max_val = false;
  size_t top_k = 1;
  bool has_axis = false;
  int32_t axis = 3;
  void* workspace = nullptr;  // 8 bytes per ranked entry: value, int32 index
  E* topData = nullptr;
};

// Warnings as lines; FLOAT32 and UINT8 only (1, no executor otherwise);
// top_k from 1 to the ranked extent (7); the workspace holds the ranked
// entries of one row.
class ArgMaxX86_ARM : public ArgMaxBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class ArgMaxParameterX86_ARM : public ArgMaxParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
