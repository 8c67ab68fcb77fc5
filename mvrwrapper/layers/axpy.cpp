#include "mvrwrapper/layers/axpy.h"

#include "mvr_op_axpy.h"

namespace hpc {
namespace mvrwrapper {
namespace {

constexpr const char* kAxpyParamUnit = "mvrwrapper/parameters/axpy_base_param";
constexpr const char* kAxpyCpuParamUnit = "mvrwrapper/x86_arm/parameters/axpy_x86_arm_param";
constexpr const char* kAxpyCpuUnit = "mvrwrapper/x86_arm/layers/axpy_x86_arm";

void axpyShape(const char* unit, const std::vector<Tensor*>& bottoms, const std::vector<Tensor*>& tops, size_t from) {
  MVR_REQUIRE_COUNTS(unit, bottoms, 3, 3, tops, 1, 1);
  if (tops[0] != bottoms[from]) tops[0]->copyShapeFrom(*bottoms[from]);
}

}  // namespace

void AxpyParameterBase::inferShapes() { axpyShape(kAxpyParamUnit, asTensors(bottoms), asTensors(tops), 0); }

void AxpyParameterX86_ARM::inferShapes() { axpyShape(kAxpyCpuParamUnit, asTensors(bottoms), asTensors(tops), 1); }

void AxpyX86_ARM::reshape() { axpyShape(kAxpyCpuUnit, bottoms, tops, 1); }

void AxpyX86_ARM::check() {
  const Tensor& x = *bottoms[1];
  MVR_REQUIRE(kAxpyCpuUnit, bottoms[0]->elementCount() == x.dim(2) * x.dim(3), MVR_MISMATCHED_DIMENSIONS);
  MVR_REQUIRE(kAxpyCpuUnit, bottoms[2]->elementCount() == x.elementCount(), MVR_MISMATCHED_DIMENSIONS);
  MVR_REQUIRE(kAxpyCpuUnit, bottoms[0]->dataType() == x.dataType() && bottoms[2]->dataType() == x.dataType(),
              MVR_INVALID_ARGUMENTS);
}

void AxpyExecutorX86_ARM::forward() {
  MVR_CHECK_STATUS(kAxpyCpuUnit, mvr_axpy_forward(context, factorDesc, factorData, xDesc, xData, yDesc, yData, topDesc, topData));
}

Executor* AxpyX86_ARM::createExecutor(Executor* existing) {
  auto* e = reuseOrMake<AxpyExecutorX86_ARM>(existing);
  e->context = param->context;
  e->factorDesc = &bottoms[0]->desc;
  e->factorData = floatData(bottoms[0]);
  e->xDesc = &bottoms[1]->desc;
  e->xData = floatData(bottoms[1]);
  e->yDesc = &bottoms[2]->desc;
  e->yData = floatData(bottoms[2]);
  e->topDesc = &tops[0]->desc;
  e->topData = floatData(tops[0]);
  return e;
}

}  // namespace mvrwrapper
}  // namespace hpc
