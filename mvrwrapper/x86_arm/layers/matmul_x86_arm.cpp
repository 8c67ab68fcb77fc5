#include "mvrwrapper/x86_arm/layers/matmul_x86_arm.h"

#include "mvr_op3_fc.h"
#include "mvrwrapper/frame.h"
#include "mvrwrapper/layers/layer_support.h"

namespace hpc {
namespace mvrwrapper {
namespace {
constexpr const char* kMatmulX86ArmUnit = "mvrwrapper/x86_arm/layers/matmul_x86_arm";
}  // namespace

void MatMulExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kMatmulX86ArmUnit, mvr_matmul_forward(context, mode, aDesc, a, bDesc, b, workspace, topDesc, topData));
}

void MatMulX86_ARM::check() {
  const auto* p = static_cast<const MatMulParameterBase*>(param);
  size_t bytes = 0;
  MVR_CHECK_STATUS(kMatmulX86ArmUnit, mvr_matmul_workspace_size(p->context, p->mode, &bottoms[0]->desc, &bottoms[1]->desc,
                                                    &tops[0]->desc, &bytes));
  workspaceSize = bytes;
}

Executor* MatMulX86_ARM::createExecutor(Executor* existing) {
  const auto* p = static_cast<const MatMulParameterBase*>(param);
  auto* e = reuseExecutor<MatMulExecutorX86_ARM>(existing);
  e->context = p->context;
  e->mode = p->mode;
  e->aDesc = &bottoms[0]->desc;
  e->a = floatData(bottoms[0]);
  e->bDesc = &bottoms[1]->desc;
  e->b = floatData(bottoms[1]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  e->workspace = workspace;
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
