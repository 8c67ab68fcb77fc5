// The CPU backend's proposal, detection-output and prior-box layers. The two
// proposal layers compute on the calling thread; DetectionOutput and
// PriorBox hand the work to the kernel library.
#pragma once

#include <cstdint>
#include <vector>

#include "mvrwrapper/layers/detection_base.h"

namespace hpc {
namespace mvrwrapper {

// Four layers share one pattern: a parameter class, a layer class that checks and creates the
// executor, and an executor that runs the forward. The proposal executors keep just a pointer to
// their layer, while the other two keep the context, kernel parameter, tensors and data pointers
// themselves.
class RpnProposalParameterX86_ARM : public RpnProposalParameterBase {};

class RpnProposalX86_ARM : public RpnProposalBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class RpnProposalExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  // Not owned: the layer must outlive this executor, and the pointer must be set before forward().
  RpnProposalBase* layer = nullptr;
};

// Shares its base with the plain proposal parameter and replaces the shape inference.
class RpnProposalGlimNet2ParameterX86_ARM : public RpnProposalParameterBase {
 public:
  void inferShapes() override;
};

class RpnProposalGlimNet2X86_ARM : public RpnProposalBase {
 public:
  // Also gives the optional score and anchor-number tops their bound.
  void reshape() override;
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class RpnProposalGlimNet2ExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  RpnProposalBase* layer = nullptr;
};

class DetectionOutputParameterX86_ARM : public DetectionOutputParameterBase {};

class DetectionOutputX86_ARM : public DetectionOutputBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
  // Held by value in the layer, so a pointer to either view is valid only while the layer lives.
  Tensor locationView;
  Tensor confidenceView;
};

class DetectionOutputExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_detection_output_param* kernelParam = nullptr;
  const Tensor* location = nullptr;
  const float* locationData = nullptr;
  const Tensor* confidence = nullptr;
  const float* confidenceData = nullptr;
  const Tensor* priors = nullptr;
  const float* priorData = nullptr;
  // Not const, unlike the inputs, so the forward can change the tensor itself as well as write
  // through topData.
  Tensor* top = nullptr;
  float* topData = nullptr;
};

class PriorBoxParameterX86_ARM : public PriorBoxParameterBase {};

class PriorBoxX86_ARM : public PriorBoxBase {
 public:
  void check() override;
  Executor* createExecutor(Executor* existing) override;
};

class PriorBoxExecutorX86_ARM : public Executor {
 public:
  void forward() override;
  mvr_kernel_context* context = nullptr;
  const mvr_prior_box_param* kernelParam = nullptr;
  // Both inputs come without a data pointer, unlike the top.
  const Tensor* feature = nullptr;
  const Tensor* image = nullptr;
  Tensor* top = nullptr;
  float* topData = nullptr;
};

}  // namespace mvrwrapper
}  // namespace hpc
