#include "mvrwrapper/x86_arm/layers/fc_x86_arm.h"

#include "mvr_fc_shape.h"
#include "mvr_op3_fc.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kFcX86ArmUnit = "mvrwrapper/x86_arm/layers/fc_x86_arm";

}  // namespace

void FCX86_ARM::check() {
  auto* p = static_cast<FCParameterX86_ARM*>(param);
  const Tensor& bottom = *bottoms[0];
  Tensor& top = *tops[0];
  const int type = bottom.dataType();
  const size_t n = bottom.dim(3), out = static_cast<size_t>(p->num_output);
  inputView.setShape(type, bottom.dim(0) * bottom.dim(1) * bottom.dim(2), n);
  outputView.setShape(type, out, n);
  if (type == UINT8) {
    const mvr_quant_params& qi = bottom.desc.quant;
    const mvr_quant_params& qo = top.desc.quant;
    inputView.setQuantParam(qi.zero_point, qi.scale, qi.min, qi.max);
    outputView.setQuantParam(qo.zero_point, qo.scale, qo.min, qo.max);
  }
  // The kernel writes num_output x N values whatever top 0's shape is (an
  // invalid axis leaves it unshaped); an empty top has no storage.
  if (top.elementCount() != outputView.elementCount() || top.elementCount() == 0 || top.dataType() != type)
    throwCheckError(kFcX86ArmUnit, __LINE__, MVR_INVALID_ARGUMENTS);
  MVR_CHECK_STATUS(kFcX86ArmUnit, mvr_fc_check(&inputView.desc, &p->weights.desc, &outputView.desc));
  size_t bytes = 0;
  MVR_CHECK_STATUS(kFcX86ArmUnit, mvr_fc_workspace_size(p->context, &inputView.desc, &p->weights.desc,
                                                &outputView.desc, &bytes));
  workspaceSize = bytes;
}

Executor* FCX86_ARM::createExecutor(Executor* existing) {
  auto* p = static_cast<FCParameterX86_ARM*>(param);
  auto* e = existing != nullptr ? static_cast<FCExecutorX86_ARM*>(existing) : new FCExecutorX86_ARM();
  e->context = p->context;
  e->input = &inputView.desc;
  e->bottomData = static_cast<const float*>(bottoms[0]->getDataPtr());
  e->weights = &p->weights.desc;
  e->weightData = static_cast<const float*>(p->weights.getDataPtr());
  e->packedWeights = p->packedWeights;
  e->biasData = static_cast<const float*>(p->bias.getDataPtr());
  e->output = &outputView.desc;
  e->topData = static_cast<float*>(tops[0]->getDataPtr());
  e->workspace = workspace;
  return e;
}

void FCExecutorX86_ARM::forward() {
  // The kernel reads only the packed weights (it refuses other inputs before
  // reading any).
  if (packedWeights == nullptr && input->data_type == FLOAT32)
    throwCheckError(kFcX86ArmUnit, __LINE__, MVR_NOT_SUPPORTED);
  const float alpha = 1.0f, beta = 0.0f;
  MVR_CHECK_STATUS(kFcX86ArmUnit, mvr_fc_forward(context, &alpha, input, bottomData, weights, weightData, packedWeights,
                                         biasData, &beta, output, topData, workspace));
}

}  // namespace mvrwrapper
}  // namespace hpc
