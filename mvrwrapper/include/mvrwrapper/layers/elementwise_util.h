// Pieces the element-wise and activation types share: the one-bottom,
// one-top shape rule and the executor of kernels that map one tensor onto
// another.
#pragma once

#include "mvr_kernel_context.h"
#include "mvr_status.h"
#include "mvr_tensor_desc.h"
#include "mvrwrapper/layers/layer_util.h"

namespace hpc {
namespace mvrwrapper {

// Exactly one bottom and one top; the top takes the bottom's shape, keeping
// its own quantisation members (nothing when they are one tensor).
void sameShapeAsBottom(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops);

// Runs kernel(context, input, x, output, y) on the captured pointers.
class UnaryKernelExecutor : public KernelExecutor {
 public:
  using Kernel = mvr_status (*)(const mvr_kernel_context*, const mvr_tensor_desc*, const float*,
                                const mvr_tensor_desc*, float*);
  UnaryKernelExecutor(Kernel kernel, const char* unit) : kernel_(kernel), unit_(unit) {}
  void forward() override;

 private:
  Kernel kernel_;
  const char* unit_;
};

}  // namespace mvrwrapper
}  // namespace hpc
