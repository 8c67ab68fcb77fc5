// "GRU" on the CPU, computed here in FLOAT32. Per direction (the backward
// one from the last step): P = W x + b1, Q = R h + b2, z = sigma(P_z + Q_z),
// r = sigma(P_r + Q_r), n = tanh(P_n + r Q_n), h = z h + (1 - z) n; h starts
// from the initial-state bottom or 0; the last h goes to the second top.
#pragma once

#include "mvrwrapper/layers/gru_base.h"

namespace hpc {
namespace mvrwrapper {

class GRUExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  uint64_t hidden_size = 0;
  bool bidirectional = false;
  const Tensor* input = nullptr;
  const float* inputData = nullptr;
  const Tensor* initialState = nullptr;
  const float* initialStateData = nullptr;
  const Tensor* output = nullptr;
  float* outputData = nullptr;
  const Tensor* finalState = nullptr;
  float* finalStateData = nullptr;
  const Tensor* weights[8] = {};
  const float* weightData[8] = {};
  float* workspace = nullptr;
};

// FLOAT32 only (1); the workspace holds one state per batch item, the input
// projections of all steps, one recurrent projection and the matrix
// product's scratch.
class GRUX86_ARM : public GRUBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class GRUParameterX86_ARM : public GRUParameterBase {
 public:
  void prepare() override {}
};

}  // namespace mvrwrapper
}  // namespace hpc
