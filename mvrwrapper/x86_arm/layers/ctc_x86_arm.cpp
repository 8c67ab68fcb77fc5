/*
 * Decodes label sequences from probabilities with the mvr_ctc_forward kernel, which also needs an
 * indicator tensor. With two inputs, the first is the indicator and the second the probabilities;
 * with one input, the layer builds the indicator itself. bindData() gives that tensor its memory,
 * check() shapes and fills it and sets up the descriptors, and createExecutor() points the
 * executor at them.
 */
#include "mvrwrapper/x86_arm/layers/ctc_x86_arm.h"

#include <vector>

#include "mvr_op3_ctc.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kCtcX86ArmUnit = "mvrwrapper/x86_arm/layers/ctc_x86_arm";
}  // namespace

void CTCExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kCtcX86ArmUnit, mvr_ctc_forward(context, type, indicatorDesc, indicator, probabilityDesc, probabilities,
                                          topDesc, labels, threshold, steps, scores));
}

void CTCX86_ARM::bindData() {
  // The memory starts empty and is attached once; check() allocates for the real shape later.
  if (bottoms.size() == 1 && indicatorTensor.getMemory() == nullptr)
    indicatorTensor.setMemory(createMemory(0), MT_OwnsMemory);
}

void CTCX86_ARM::check() {
  const Tensor& first = *bottoms[0];
  const int T = first.dataType();
  const size_t K = first.dim(2), N = first.dim(3);
  const bool two = bottoms.size() == 2;
  const size_t L = two ? bottoms[1]->dim(1) : first.dim(1);
  const Tensor& probabilities = two ? *bottoms[1] : first;
  // The kernel sees the probabilities as L x K x N whatever their own shape, so the tensor must
  // hold at least that many elements.
  if (probabilities.elementCount() < L * K * N) throwCheckError(kCtcX86ArmUnit, __LINE__, MVR_MISMATCHED_DIMENSIONS);
  if (!two) {
    indicatorTensor.setShape(T, K, N);
    indicatorTensor.allocMemory();
    // The first K entries become -N and the rest stay 1: K = 2 and N = 3 give -3, -3, 1, 1, 1, 1.
    // N is unsigned, so it is cast before it is negated.
    std::vector<float> fill(K * N, 1.0f);
    // With N = 0 there is no entry to set (and fill has none).
    for (size_t k = 0; k < K && N > 0; ++k) fill[k] = -static_cast<float>(N);
    indicatorTensor.setFloatMemoryData(fill.data());
  }
  MVR_CHECK_STATUS(kCtcX86ArmUnit, mvr_tensor_desc_init_2d(static_cast<uint32_t>(T), K, N, &indicatorDesc));
  MVR_CHECK_STATUS(kCtcX86ArmUnit, mvr_tensor_desc_init_3d(static_cast<uint32_t>(T), L, K, N, &probabilityDesc));
  MVR_CHECK_STATUS(kCtcX86ArmUnit, mvr_ctc_check(param->context, &indicatorDesc, &probabilityDesc, &tops[0]->desc));
}

Executor* CTCX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const CTCParameterBase*>(param);
  auto* e = reuseExecutor<CTCExecutorX86_ARM>(existing);
  const bool two = bottoms.size() == 2;
  e->context = p->context;
  e->threshold = p->threshold;
  e->type = p->type;
  // The descriptors are members of the layer, so the layer must outlive its executor's runs.
  e->indicatorDesc = &indicatorDesc;
  e->indicator = two ? floatData(bottoms[0]) : floatData(&indicatorTensor);
  e->probabilityDesc = &probabilityDesc;
  e->probabilities = floatData(two ? bottoms[1] : bottoms[0]);
  e->topDesc = &tops[0]->desc;
  e->labels = floatData(tops[0]);
  // The second and third tops are optional, and null stands for an absent one.
  e->steps = tops.size() >= 2 ? floatData(tops[1]) : nullptr;
  e->scores = tops.size() >= 3 ? floatData(tops[2]) : nullptr;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
